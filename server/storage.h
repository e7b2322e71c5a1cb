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

enum class run_refusal { none, unknown, link_used, closed };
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
};
struct write_row {
  std::int64_t seq = 0;
  std::string file, bytes;
};

struct storage {
  std::string engine;  // "sqlite" or "postgresql"
  // Runs `body` as one transaction and commits it; throws std::runtime_error when it could not
  // commit (nothing of it is kept then). A write may be acknowledged only after this returns.
  std::function<void(const std::function<void()>& body)> transaction;
  // A study with its links: single-use ones, or (single_use false) the one open link.
  std::function<void(const std::string& id, const std::string& name, const std::string& settings,
                     const std::string& researcher_hash, bool single_use, const std::vector<std::string>& link_ids)>
      create_study;
  // A run begun by a link: a single-use one, or a study's open link, whose id is the study's.
  std::function<run_begun(const std::string& link, const std::string& participant, const std::string& run,
                          const std::string& token_hash, const std::string& now)>
      begin_run;
  std::function<put_result(const std::string& run, const std::string& token_hash, std::int64_t seq,
                           const std::string& file, const std::string& bytes, const std::string& now)>
      put_write;
  std::function<bool(const std::string& run, const std::string& token_hash, int status, const std::string& now)>
      end_run;
  std::function<std::vector<run_row>()> runs;
  std::function<std::vector<write_row>(const std::string& run)> writes;
  std::function<int()> schema_version;
};

// DB: a postgresql:// (or postgres://) URL, else an SQLite file's name. The schema is created or
// upgraded on opening. Throws std::runtime_error with the engine's message.
storage open_storage(const std::string& db);
storage open_sqlite(const std::string& file);
storage open_postgresql(const std::string& url);

// The run's token hash checked in constant time (both are SHA-256 digests).
bool same_hash(const std::string& a, const std::string& b);

}  // namespace server
