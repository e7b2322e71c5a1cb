// The run's second copy for a study server (digisum --collect): every write that reaches the result
// file or digisum.log, appended on the main thread to a queue file beside them, from which a
// sender of its own sends it on. The queue's format lives here, for both sides. Without
// collect_use every call does nothing.
#pragma once
#include <cstdint>
#include <string>

// A study link with its server: BASE/s/ID (the study's open link) or BASE/p/LINK (a single-use one).
struct collect_link {
  std::string url;          // as given
  std::string base;         // http(s)://HOST[:PORT][/PREFIX], where the API lives
  bool single_use = false;  // /p/LINK
  std::string id;           // the study's or the link's id
};
bool collect_parse_url(const std::string& url, collect_link* out);  // http(s) and /s/ID or /p/LINK only

// What sends the queue on: started with the queue's name at the run's first write; woken with the
// bytes of the queue that may be sent (each synced write); finished, in a bounded time, at the end.
struct collect_sender {
  void (*start)(const char* queue_name);
  void (*wake)(std::int64_t sendable_bytes);
  void (*finish)();
};
void collect_use(const collect_sender* sender, const collect_link& link);

// Called where the result file and the log write, each after its own write succeeded.
void collect_put(const char* file, const std::string& bytes);  // appended, sent once synced
void collect_sync();                                           // made durable, then sendable
void collect_take_back();                    // what was put since the last sync is gone from its file too
void collect_participant(const char* name);  // the registration's name, which begins the run on the server
void collect_end(int status);                // once, after the log's end line: the sender's bounded time

// The queue file: a header line "digisum-queue 1 RUN URL", then entries, each a line with its
// sizes and then its bytes: "w SEQ NAME_SIZE BYTES_SIZE\n" NAME BYTES "\n" (a write, seq from 1 as
// the page numbers them), "p SIZE\n" NAME "\n" (the participant), "e STATUS\n" (the end).
constexpr const char* collect_queue_prefix = "digisum-";
constexpr const char* collect_queue_suffix = ".queue";
struct queue_entry {
  char kind;  // 'w', 'p', 'e'
  std::int64_t seq = 0;
  std::string file, bytes;  // bytes: the write's, or the participant's name
  int status = 0;
};
bool queue_read_header(const std::string& data, std::string* run, std::string* url, std::size_t* size);
// The entry at data[at]: its size, 0 when the data end inside it, -1 when it is not an entry.
long queue_read_entry(const std::string& data, std::size_t at, queue_entry* out);
