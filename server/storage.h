// The study server's storage: one table of operations that each engine fills (SQLite in one file,
// PostgreSQL by URL). Every operation runs inside the transaction that `transaction` opens, on the
// one thread that owns the connection; nothing here is shared between threads.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

// How far ahead of the writes stored so far a run's next seq may be: a gap the page's order would
// never make is held only this far.
inline constexpr std::int64_t seq_window = 64;

// The schema this server makes and reads; an older one is upgraded on opening, a newer one refused.
inline constexpr int schema_current = 2;

// A study as it is made: its settings (JSON text), its own files (DIGISUM.NUM, panels.ptn,
// consent.html) and its links: single-use ones, or (single_use false) the one open link, whose id
// is the study's.
struct study_file {
  std::string name, bytes;
};
struct new_study {
  std::string id, name, settings, researcher_hash, created;
  bool single_use = false;
  std::vector<std::string> link_ids;
  std::vector<study_file> files;
};

// A run asked for: by a single-use link, or by a study's open link (by_study). A researcher's hash
// given makes it a lab's seat ("lab"), and must be the study's; without one the run is the page's.
struct run_request {
  std::string key, participant, run, token_hash, now;
  bool by_study = false;
  std::string client;  // JSON text; empty: none
  std::optional<std::string> researcher_hash;
};
enum class run_refusal { none, unknown, link_used, closed, wrong_researcher };
struct run_begun {
  run_refusal refused = run_refusal::none;
  std::string run;
};

// What became of one write: stored now, stored before with the same bytes, stored before with
// other bytes, too far ahead, or not this run's token (an unknown run counts as that).
enum class put_result { stored, repeat, conflict, ahead, not_allowed };

struct run_row {
  std::string run, study, participant, started, ended;  // ended empty while running or cut short
  std::optional<int> status;
  std::int64_t stored = 0;
  std::string link, stage, last_write, client, source;  // client: JSON text or empty
  bool excluded = false;
};
struct write_row {
  std::int64_t seq = 0;
  std::string file, bytes;
};

// A run's end as it stands after an end was asked for: the first status is the one kept.
struct run_end {
  bool allowed = false;  // false: not this run's token, or no such run
  std::string study;
  std::optional<int> status;
  std::int64_t stored = 0;
};

struct study_row {
  std::string id, name, settings, created;  // created empty for a study of the first schema
  std::string researcher_hash;
  bool closed = false;
  std::int64_t runs = 0, finished = 0;  // runs begun; runs that stored records and ended with status 0
};
struct link_row {
  std::string id, study;
  bool single_use = false;
  std::int64_t used = 0;  // runs begun by it
};

struct storage {
  std::string engine;  // "sqlite" or "postgresql"
  // Runs `body` as one transaction and commits it; throws std::runtime_error when it could not
  // commit (nothing of it is kept then). A write may be acknowledged only after this returns.
  std::function<void(const std::function<void()>& body)> transaction;
  std::function<void(const new_study& study)> create_study;
  std::function<run_begun(const run_request& request)> begin_run;
  std::function<put_result(const std::string& run, const std::string& token_hash, std::int64_t seq,
                           const std::string& file, const std::string& bytes, const std::string& now)>
      put_write;
  std::function<run_end(const std::string& run, const std::string& token_hash, int status, const std::string& now)>
      end_run;
  std::function<std::vector<run_row>(const std::string& study)> runs;  // study empty: every study's
  std::function<std::vector<write_row>(const std::string& run)> writes;
  std::function<int()> schema_version;
  std::function<std::vector<study_row>()> studies;  // in the order they were made
  std::function<std::optional<study_row>(const std::string& id)> study;
  std::function<std::optional<link_row>(const std::string& id)> link;
  std::function<std::vector<std::string>(const std::string& study)> file_names;
  std::function<std::optional<std::string>(const std::string& study, const std::string& name)> study_file;
  // No new runs of it from now on; false when there is no such study.
  std::function<bool(const std::string& id)> close_study;
  // A run marked excluded (kept, flagged in the export), or back; false when there is no such run.
  std::function<bool(const std::string& run, bool excluded)> set_excluded;
};

// DB: a postgresql:// (or postgres://) URL, else an SQLite file's name. The schema is created or
// upgraded on opening. Throws std::runtime_error with the engine's message.
storage open_storage(const std::string& db);
storage open_sqlite(const std::string& file);
storage open_postgresql(const std::string& url);

// The run's token hash checked in constant time (both are SHA-256 digests).
bool same_hash(const std::string& a, const std::string& b);

}  // namespace server
