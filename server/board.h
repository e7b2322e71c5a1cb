// The researcher's side of the server: one thread with a storage connection of its own reads for
// the dashboards and exports, keeps every run's progress in memory and tells each study's event
// streams of a run's change. The committer only tells it what it committed, so neither a dashboard
// nor an export ever holds up a subject's write.
#pragma once
#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/http.h"
#include "server/storage.h"

namespace server {

struct board;

std::shared_ptr<board> start_board(storage s);
void stop_board(board& b);  // the work waiting is done, then the thread ends

// After a commit: a run begun, ended or marked (its row is read again), a write stored.
void board_run_changed(board& b, const std::string& run);
void board_wrote(board& b, const std::string& run, write_row w, const std::string& received);

// Work on the board's thread, with its storage; `at_ms` (wall clock) puts it off until then.
void board_do(board& b, std::function<void(storage& s)> work, std::int64_t at_ms = 0);

// On the board's thread alone: a study's runs as the researcher's API gives them (every run is
// read on first use), a run's study (none when there is no such run), and a study's streams, each
// told of every change of a run of the study.
boost::json::array board_runs(board& b, const std::string& study);
std::optional<std::string> board_study_of(board& b, const std::string& run);
void board_watch(board& b, const std::string& study, stream_ptr stream);

// A run silent this long and not ended is taken as cut short (a rest and a row are shorter).
inline constexpr std::int64_t quiet_limit_ms = 15 * 60 * 1000;

}  // namespace server
