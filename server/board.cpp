/*
 * Keeps the live state of runs in memory on one thread of its own and pushes changes as JSON to
 * the streams watching a study. Other threads hand it closures through board_do; loop takes them
 * under the lock, runs them without it, and then tells of runs changed by time alone. board_runs,
 * board_study_of and board_watch touch that thread's state without a lock, so they must be called
 * from inside such a closure. start_board comes first, and stop_board must come before the board
 * is released.
 */
#include "server/board.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "server/progress.h"

namespace server {

namespace json = boost::json;

namespace {

// The row is replaced when it is read again, while progress is built up from the writes and kept.
// check_at_ms must equal the time of the run's entry in board::checks, or schedule could not erase
// the old entry.
struct tracked {
  run_row row;
  run_progress progress;
  std::int64_t last_ms = 0;                // the last write's arrival (wall clock), or the start's
  std::int64_t answer_ms = 0;              // the last answer's arrival, the rest's clock
  std::optional<std::int64_t> rest_at_ms;  // when the first half's last row runs out
  std::int64_t check_at_ms = 0;            // when its stage or status changes by time alone; 0: never
};

struct timed {
  std::int64_t at_ms;
  std::function<void(storage&)> work;
};

// 2026-12-21T05:30:00.123Z (as utc_now writes it) in ms since 1970; 0 when it is not that.
std::int64_t ms_of(const std::string& t) {
  std::tm when{};
  int ms = 0;
  // Seven fields must be read, so an empty or shortened time gives 0. timegm takes the parts as
  // UTC: 1970-01-01T00:00:01.500Z gives 1500.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &when.tm_year, &when.tm_mon, &when.tm_mday, &when.tm_hour,
                  &when.tm_min, &when.tm_sec, &ms) != 7)
    return 0;
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  return std::int64_t(timegm(&when)) * 1000 + ms;
}

}  // namespace

struct board {
  storage engine;
  // The board's thread's alone:
  bool loaded = false;
  std::map<std::string, tracked> runs;
  std::map<std::string, std::vector<stream_ptr>> streams;  // per study
  std::set<std::pair<std::int64_t, std::string>> checks;   // (when, run)
  // Shared with the threads that hand it work:
  std::mutex lock;
  std::condition_variable waiting;
  std::deque<std::function<void(storage&)>> jobs;
  std::vector<timed> later;
  bool stopping = false;
  std::thread thread;
};

namespace {

json::value run_json(const tracked& t, std::int64_t now) {
  const run_row& r = t.row;
  bool ended = !r.ended.empty();
  // Strictly more than the limit, which is why schedule asks for the check 1 ms later.
  bool quiet = !ended && now - t.last_ms > quiet_limit_ms;
  bool rest_due = t.rest_at_ms && now >= *t.rest_at_ms;
  json::value client = nullptr;
  if (!r.client.empty()) {
    json::error_code ec;
    auto parsed = json::parse(r.client, ec);
    if (!ec && parsed.is_object()) client = parsed;
  }
  auto text_or_null = [](const std::string& s) { return s.empty() ? json::value(nullptr) : json::value(s); };
  return json::object{
      {"run", r.run},
      {"participant", text_or_null(r.participant)},
      {"link", r.link == r.study ? json::value(nullptr) : text_or_null(r.link)},  // the open link is the study's id
      {"source", r.source.empty() ? "page" : r.source},
      {"started", r.started},
      {"stage", progress_stage(t.progress, ended, rest_due)},
      {"answers", t.progress.answers},
      {"wrong", t.progress.wrong},
      {"last_write", text_or_null(r.last_write)},
      {"status", ended   ? (r.status == 0 ? "finished" : "cut short")
                 : quiet ? "cut short"
                         : "running"},
      {"exit", r.status ? json::value(*r.status) : json::value(nullptr)},
      {"excluded", r.excluded},
      {"client", client},
      {"files", json::array(t.progress.files.begin(), t.progress.files.end())},
  };
}

void tell(board& b, const tracked& t) {
  auto found = b.streams.find(t.row.study);
  if (found == b.streams.end()) return;
  // A blank line ends a server-sent event, and serialized JSON holds no raw line break, so one
  // data line is enough.
  std::string event = "data: " + json::serialize(run_json(t, platform_wall_ms())) + "\n\n";
  auto& list = found->second;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const stream_ptr& s) { return !stream_send(*s, event); }),
             list.end());
  if (list.empty()) b.streams.erase(found);
}

// The next time the run changes by time alone: its rest begins, or its silence makes it cut short.
void schedule(board& b, tracked& t) {
  if (t.check_at_ms) b.checks.erase({t.check_at_ms, t.row.run});
  auto left = progress_row_left_ms(t.progress);
  t.rest_at_ms = left ? std::optional(t.answer_ms + *left) : std::nullopt;
  std::int64_t now = platform_wall_ms(), next = 0;
  // Picks the earliest time still ahead; 0 stands for none. At 1000, with the rest at 5000 and the
  // silence at 9000, 5000 is chosen, and the check made then schedules 9000.
  auto consider = [&](std::int64_t at) {
    if (at > now && (!next || at < next)) next = at;
  };
  if (t.rest_at_ms) consider(*t.rest_at_ms);
  if (t.row.ended.empty()) consider(t.last_ms + quiet_limit_ms + 1);
  t.check_at_ms = next;
  if (next) b.checks.insert({next, t.row.run});
}

tracked& track(board& b, storage& s, const run_row& row) {
  tracked& t = b.runs[row.run];
  t.row = row;
  // A run without writes counts from its start, for ms_of gives 0 for its empty last_write.
  t.last_ms = t.answer_ms = std::max(ms_of(row.last_write), ms_of(row.started));
  for (const write_row& w : s.writes(row.run)) progress_take(t.progress, w);
  schedule(b, t);
  return t;
}

void load(board& b) {
  if (b.loaded) return;
  for (const run_row& row : b.engine.runs("")) track(b, b.engine, row);
  b.loaded = true;
}

// A run's row read again; a run not seen before is taken with its writes.
tracked* reread(board& b, const std::string& run) {
  if (!b.loaded) return nullptr;  // read whole when it is first asked for
  auto known = b.runs.find(run);
  for (const run_row& row : b.engine.runs(known == b.runs.end() ? "" : known->second.row.study)) {
    if (row.run != run) continue;
    if (known == b.runs.end()) return &track(b, b.engine, row);
    known->second.row = row;
    return &known->second;
  }
  return nullptr;
}

void run_checks(board& b, std::int64_t now) {
  while (!b.checks.empty() && b.checks.begin()->first <= now) {
    std::string run = b.checks.begin()->second;
    b.checks.erase(b.checks.begin());
    auto found = b.runs.find(run);
    if (found == b.runs.end()) continue;
    // The entry is gone from the set already, so the mark is cleared before schedule sets the next
    // one.
    found->second.check_at_ms = 0;
    tell(b, found->second);
    schedule(b, found->second);
  }
}

void loop(board& b) {
  for (;;) {
    std::vector<std::function<void(storage&)>> now;
    std::int64_t clock = platform_wall_ms();
    {
      std::unique_lock held(b.lock);
      for (;;) {
        clock = platform_wall_ms();
        // Moves the due work to the tail, to be taken and erased there. partition does not keep
        // order, so works due together run in no fixed order.
        auto due = std::partition(b.later.begin(), b.later.end(), [&](const timed& t) { return t.at_ms > clock; });
        for (auto it = due; it != b.later.end(); ++it) now.push_back(std::move(it->work));
        b.later.erase(due, b.later.end());
        while (!b.jobs.empty()) {
          now.push_back(std::move(b.jobs.front()));
          b.jobs.pop_front();
        }
        bool checks_due = !b.checks.empty() && b.checks.begin()->first <= clock;
        if (!now.empty() || checks_due) break;
        // Reached only with nothing left to run, so jobs queued before the stop are still done.
        if (b.stopping) return;
        std::int64_t next = clock + 60000;
        for (const timed& t : b.later) next = std::min(next, t.at_ms);
        if (!b.checks.empty()) next = std::min(next, b.checks.begin()->first);
        // next lies after clock here, since what was due has been dealt with above. Waking early
        // does no harm: the round starts over with a new clock.
        b.waiting.wait_for(held, std::chrono::milliseconds(next - clock));
      }
    }
    // Run without the lock, so a closure may call board_do itself. One that throws a
    // std::exception is reported and the others still run.
    for (auto& work : now) {
      try {
        work(b.engine);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "digisum-server: the researcher's side: %s\n", e.what());
      }
    }
    run_checks(b, clock);
  }
}

}  // namespace

std::shared_ptr<board> start_board(storage s) {
  auto b = std::make_shared<board>();
  b->engine = std::move(s);
  // The thread gets a plain pointer and does not keep the board alive; stop_board has to join it
  // before the last shared pointer goes.
  b->thread = std::thread([b = b.get()] { loop(*b); });
  return b;
}

void stop_board(board& b) {
  {
    std::lock_guard held(b.lock);
    b.stopping = true;
    b.later.clear();
  }
  b.waiting.notify_one();
  // Joined after the lock is released, as loop needs it to see stopping. The board's own thread
  // must not get here, for it cannot join itself.
  if (b.thread.joinable()) b.thread.join();
  b.streams.clear();
}

void board_do(board& b, std::function<void(storage&)> work, std::int64_t at_ms) {
  {
    std::lock_guard held(b.lock);
    if (b.stopping) return;
    if (at_ms > 0)
      b.later.push_back({at_ms, std::move(work)});
    else
      b.jobs.push_back(std::move(work));
  }
  b.waiting.notify_one();
}

void board_run_changed(board& b, const std::string& run) {
  board_do(b, [&b, run](storage&) {
    if (tracked* t = reread(b, run)) {
      // schedule goes first because it works out rest_at_ms, which the stage that tell sends
      // depends on.
      schedule(b, *t);
      tell(b, *t);
    }
  });
}

void board_wrote(board& b, const std::string& run, write_row w, const std::string& received) {
  // Taken on the caller's thread, so a wait in the queue does not make the write look later.
  std::int64_t at = platform_wall_ms();
  board_do(b, [&b, run, w = std::move(w), received, at](storage&) {
    auto found = b.runs.find(run);
    tracked* t = found != b.runs.end() ? &found->second : reread(b, run);
    if (!t) return;
    // Only a write that changes the count of answers restarts the rest's clock; other writes just
    // show that the run is alive.
    std::int64_t answers = t->progress.answers;
    progress_take(t->progress, w);
    t->row.last_write = received;
    t->last_ms = at;
    if (t->progress.answers != answers) t->answer_ms = at;
    schedule(b, *t);
    tell(b, *t);
  });
}

// The study's rows are read afresh: another server on the same database may have taken writes
// this one was never told of, and a run whose writes outnumber what was read is read again.
json::array board_runs(board& b, const std::string& study) {
  bool fresh = !b.loaded;
  load(b);
  json::array out;
  std::int64_t now = platform_wall_ms();
  for (const run_row& row : fresh ? std::vector<run_row>() : b.engine.runs(study)) {
    auto known = b.runs.find(row.run);
    if (known == b.runs.end()) {
      track(b, b.engine, row);
      continue;
    }
    tracked& t = known->second;
    // Times of this fixed form compare as text in time order, so the later one is kept:
    // board_wrote may know of a newer write than the row read.
    std::string last = std::max(t.row.last_write, row.last_write);
    t.row = row;
    t.row.last_write = last;
    if (row.stored > t.progress.taken)
      for (const write_row& w : b.engine.writes(row.run)) progress_take(t.progress, w);
  }
  std::vector<const tracked*> of;
  for (const auto& [id, t] : b.runs)
    if (t.row.study == study) of.push_back(&t);
  std::sort(of.begin(), of.end(), [](const tracked* x, const tracked* y) {
    return std::tie(x->row.started, x->row.run) < std::tie(y->row.started, y->row.run);
  });
  for (const tracked* t : of) out.push_back(run_json(*t, now));
  return out;
}

std::optional<std::string> board_study_of(board& b, const std::string& run) {
  load(b);
  auto found = b.runs.find(run);
  if (found == b.runs.end()) {
    // load reads only once, so a run begun since then may still have to be looked up in storage.
    tracked* t = reread(b, run);
    if (!t) return std::nullopt;
    return t->row.study;
  }
  return found->second.row.study;
}

// Sends nothing by itself: the stream gets only changes told from now on.
void board_watch(board& b, const std::string& study, stream_ptr stream) {
  load(b);
  b.streams[study].push_back(std::move(stream));
}

}  // namespace server
