// The sender of digisum --collect (Linux): a thread of its own that sends the run's queue file, and
// the queues earlier runs left in the folder, to the study server over libcurl, each write again
// with a growing pause until the server acknowledged it. The main thread only appends to the queue
// and wakes it; at the end it waits a bounded time and says what is still waiting.
#pragma once
#include <string>

#include "admin/collect_queue.h"

constexpr int collect_finish_ms = 3000;  // the sender's time after the run's end

// Ready to start at the run's first write; the token is kept in memory only.
const collect_sender* collect_sender_open(const collect_link& link, const std::string& researcher_token);
bool collect_token_valid(const std::string& token);  // what an Authorization header can carry
