// The embedded engine: one SQLite file in WAL mode with synchronous=FULL, so a commit that returned
// is on the disk. Every statement is prepared once and bound, never built from outside text.
#include <sqlite3.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "server/storage.h"

namespace server {
namespace {

const char* const schema_v1[] = {
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE studies (id TEXT PRIMARY KEY, name TEXT NOT NULL, settings TEXT NOT NULL,"
    " researcher_hash BLOB NOT NULL, closed INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE links (id TEXT PRIMARY KEY, study TEXT NOT NULL REFERENCES studies(id),"
    " single_use INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE runs (id TEXT PRIMARY KEY, study TEXT NOT NULL REFERENCES studies(id), link TEXT,"
    " participant TEXT, token_hash BLOB NOT NULL, started TEXT NOT NULL, ended TEXT, status INTEGER,"
    " stage TEXT, stored INTEGER NOT NULL DEFAULT 0, last_write TEXT)",
    "CREATE TABLE writes (run TEXT NOT NULL REFERENCES runs(id), seq INTEGER NOT NULL, file TEXT NOT NULL,"
    " bytes BLOB NOT NULL, received TEXT NOT NULL, PRIMARY KEY (run, seq))",
};

// Owns the connection and its statements, cached by their SQL text. The statements are finalized
// before the handle is closed, as SQLite would otherwise keep the connection alive for them.
struct db {
  sqlite3* handle = nullptr;
  std::map<std::string, sqlite3_stmt*> prepared;
  ~db() {
    for (auto& [text, statement] : prepared) sqlite3_finalize(statement);
    sqlite3_close_v2(handle);
  }
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(handle));
  }
  // For SQL without values or wanted rows. SQLite allocates the message, so it is copied and freed
  // before the throw.
  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(std::string("sqlite: ") + text);
    }
  }
  // Returns the one statement for this text, ready to bind. A reset alone would keep the old
  // values, so the bindings are cleared too. Two live `bound` objects with the same SQL would
  // share the statement, and the second would restart the first; statements open together must
  // differ in text.
  sqlite3_stmt* statement(const char* sql) {
    auto found = prepared.find(sql);
    if (found != prepared.end()) {
      sqlite3_reset(found->second);
      sqlite3_clear_bindings(found->second);
      return found->second;
    }
    sqlite3_stmt* made = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long and used often.
    if (sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) != SQLITE_OK) fail("prepare");
    prepared.emplace(sql, made);
    return made;
  }
};

// A statement with its values bound in order: text, blobs (as std::string with `blob`), integers.
struct bound {
  db& d;
  sqlite3_stmt* s;
  // The number of the last parameter bound. SQLite counts from 1, so it is raised before each use,
  // and calls must follow the order of the question marks.
  int at = 0;
  bound(db& d, const char* sql) : d(d), s(d.statement(sql)) {}
  // Ends the read or write at once; a statement left in mid-read would hold its cursor open. In a
  // chained call the temporary lives to the end of the full expression, so its result is taken
  // first.
  ~bound() { sqlite3_reset(s); }
  bound& text(const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be gone before the statement
    // runs.
    sqlite3_bind_text(s, ++at, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Kept apart from `text` because SQLite never treats a blob and a text as equal, even with the
  // same bytes. A hash or file content bound as text would fail the comparison in `put_write`.
  bound& blob(const std::string& v) {
    sqlite3_bind_blob(s, ++at, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  bound& maybe(const std::string& v) {  // NULL when empty
    if (v.empty()) {
      sqlite3_bind_null(s, ++at);
      return *this;
    }
    return text(v);
  }
  bound& number(std::int64_t v) {
    sqlite3_bind_int64(s, ++at, v);
    return *this;
  }
  // Steps once: true with a row to read, false when done. INSERT and UPDATE do their work in this
  // same call and return false. Constraint failures and other errors throw.
  bool row() {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    d.fail("step");
  }
  // Reads text and blob columns alike, with their length, so zeros inside survive. SQLite gives a
  // null pointer for NULL and for an empty blob, and both become an empty string; `column_null`
  // tells NULL apart.
  std::string column_text(int i) const {
    auto p = static_cast<const char*>(sqlite3_column_blob(s, i));
    return p ? std::string(p, sqlite3_column_bytes(s, i)) : std::string();
  }
  std::int64_t column_number(int i) const { return sqlite3_column_int64(s, i); }
  bool column_null(int i) const { return sqlite3_column_type(s, i) == SQLITE_NULL; }
  bool changed() {  // a statement that changes rows: run, and whether it changed any
    row();
    // Counts matched rows, even where the new value equals the old: closing a closed study returns
    // true, an unknown id false.
    return sqlite3_changes(d.handle) > 0;
  }
};

// Version 2: a study's creation time and its own files; a run's client, source and exclusion.
const char* const schema_v2[] = {
    "ALTER TABLE studies ADD COLUMN created TEXT",
    "CREATE TABLE study_files (study TEXT NOT NULL REFERENCES studies(id), name TEXT NOT NULL, bytes BLOB NOT NULL,"
    " PRIMARY KEY (study, name))",
    "ALTER TABLE runs ADD COLUMN client TEXT",
    "ALTER TABLE runs ADD COLUMN source TEXT NOT NULL DEFAULT 'page'",
    "ALTER TABLE runs ADD COLUMN excluded INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX runs_of_study ON runs (study)",
};

// A database of version 1 is upgraded in the same transaction that reads its version, so a
// server stopped halfway leaves it as it was.
void migrate(db& d) {
  // IMMEDIATE takes the write lock before the version is read, so a second process starting on the
  // same file waits and then finds the upgrade done.
  d.exec("BEGIN IMMEDIATE");
  try {
    d.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    std::int64_t version = 0;
    {
      // max over an empty table gives one row holding NULL, which leaves version at 0. The inner
      // scope resets this read before the schema is changed.
      bound current(d, "SELECT max(version) FROM schema_version");
      if (current.row() && !current.column_null(0)) version = current.column_number(0);
    }
    if (version > schema_current) throw std::runtime_error("the database was made by a newer digisum-server");
    if (version < 1) {
      for (const char* sql : schema_v1) d.exec(sql);
      d.exec("INSERT INTO schema_version VALUES (1)");
    }
    // A new file has passed through version 1 just above and goes on to this step; a version 1
    // file starts here. Both end with 2 as the highest row.
    if (version < 2) {
      for (const char* sql : schema_v2) d.exec(sql);
      d.exec("INSERT INTO schema_version VALUES (2)");
    }
    d.exec("COMMIT");
  } catch (...) {
    d.exec("ROLLBACK");
    throw;
  }
}

// The id is asked for twice: the first place switches the filter off when it is empty, the second
// selects. Studies without a creation time sort first.
const char* const study_query =
    "SELECT id, name, settings, coalesce(created, ''), researcher_hash, closed,"
    " (SELECT count(*) FROM runs WHERE runs.study = studies.id),"
    " (SELECT count(*) FROM runs WHERE runs.study = studies.id AND status = 0 AND stored > 0)"
    " FROM studies WHERE ? = '' OR id = ? ORDER BY coalesce(created, ''), id";

std::vector<study_row> studies_of(db& d, const std::string& id) {
  std::vector<study_row> out;
  bound q(d, study_query);
  // One value for each of the two question marks.
  q.text(id).text(id);
  while (q.row())
    out.push_back({q.column_text(0), q.column_text(1), q.column_text(2), q.column_text(3), q.column_text(4),
                   q.column_number(5) != 0, q.column_number(6), q.column_number(7)});
  return out;
}

}  // namespace

storage open_sqlite(const std::string& file) {
  auto d = std::make_shared<db>();
  // NOMUTEX leaves out SQLite's own locking of the connection, which relies on the rule that a
  // single thread uses it. Even a failed open normally leaves a handle, from which `fail` reads
  // the message and which the destructor closes.
  if (sqlite3_open_v2(file.c_str(), &d->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    d->fail(("cannot open " + file).c_str());
  // Waits up to 10 seconds for another process's lock before a statement fails as busy.
  sqlite3_busy_timeout(d->handle, 10000);
  d->exec("PRAGMA journal_mode=WAL");
  d->exec("PRAGMA synchronous=FULL");
  // SQLite's default is usually not to enforce REFERENCES, and the setting is per connection, so
  // it is made at each opening.
  d->exec("PRAGMA foreign_keys=ON");
  migrate(*d);

  storage s;
  s.engine = "sqlite";
  s.transaction = [d](const std::function<void()>& body) {
    // Takes the write lock at the start. A plain BEGIN would take it at the first write, which can
    // fail if another process has written since the first read.
    d->exec("BEGIN IMMEDIATE");
    try {
      body();
      d->exec("COMMIT");
    } catch (...) {
      // Some errors, a full disk for one, make SQLite roll back by itself; autocommit is then on
      // again and there is nothing left to undo. The result of the rollback is ignored so that the
      // first error is the one passed on.
      if (!sqlite3_get_autocommit(d->handle)) sqlite3_exec(d->handle, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  };
  // The study goes in before its links and files, which refer to it and would be refused by the
  // foreign keys.
  s.create_study = [d](const new_study& n) {
    bound(*d, "INSERT INTO studies (id, name, settings, researcher_hash, created) VALUES (?, ?, ?, ?, ?)")
        .text(n.id)
        .text(n.name)
        .text(n.settings)
        .blob(n.researcher_hash)
        .text(n.created)
        .row();
    for (const std::string& link : n.link_ids)
      bound(*d, "INSERT INTO links (id, study, single_use) VALUES (?, ?, ?)")
          .text(link)
          .text(n.id)
          .number(n.single_use)
          .row();
    for (const study_file& f : n.files)
      bound(*d, "INSERT INTO study_files (study, name, bytes) VALUES (?, ?, ?)")
          .text(n.id)
          .text(f.name)
          .blob(f.bytes)
          .row();
  };
  // Needs no row lock of its own: the transaction already holds the file's single write lock, so
  // no other process can use the link between the check and the update. Nothing is written until
  // all refusals have been ruled out.
  s.begin_run = [d](const run_request& q) {
    bound l(*d,
            "SELECT links.study, single_use, used, closed, researcher_hash FROM links"
            " JOIN studies ON studies.id = links.study WHERE links.id = ?");
    l.text(q.key);
    if (!l.row()) return run_begun{run_refusal::unknown, {}};
    bool single_use = l.column_number(1) != 0;
    // Refuses a key of the wrong kind: a single-use link when by_study is true, an open link when
    // it is false.
    if (single_use == q.by_study) return run_begun{run_refusal::unknown, {}};  // a study's key is its open link
    if (q.researcher_hash && !same_hash(l.column_text(4), *q.researcher_hash))
      return run_begun{run_refusal::wrong_researcher, {}};
    // Only single-use links are held to one run; for an open link the count merely grows.
    if (single_use && l.column_number(2)) return run_begun{run_refusal::link_used, {}};
    if (l.column_number(3)) return run_begun{run_refusal::closed, {}};
    std::string of = l.column_text(0);
    bound(*d, "UPDATE links SET used = used + 1 WHERE id = ?").text(q.key).row();
    bound(*d,
          "INSERT INTO runs (id, study, link, participant, token_hash, started, stage, client, source)"
          " VALUES (?, ?, ?, ?, ?, ?, 'begun', ?, ?)")
        .text(q.run)
        .text(of)
        .text(q.key)
        .text(q.participant)
        .blob(q.token_hash)
        .text(q.now)
        .maybe(q.client)
        .text(q.researcher_hash ? "lab" : "page")
        .row();
    return run_begun{run_refusal::none, q.run};
  };
  s.put_write = [d](const std::string& run, const std::string& token_hash, std::int64_t seq, const std::string& file,
                    const std::string& bytes, const std::string& now) {
    bound r(*d, "SELECT token_hash, stored FROM runs WHERE id = ?");
    r.text(run);
    if (!r.row() || !same_hash(r.column_text(0), token_hash)) return put_result::not_allowed;
    std::int64_t stored = r.column_number(1);
    // Bound in the order of the text: the two values compared first, then the run and seq that
    // find the row. A row means this seq is taken, and its one column says whether the content is
    // the same.
    bound w(*d, "SELECT file = ? AND bytes = ? FROM writes WHERE run = ? AND seq = ?");
    w.text(file).blob(bytes).text(run).number(seq);
    if (w.row()) return w.column_number(0) ? put_result::repeat : put_result::conflict;
    // Tested after the lookup, so resending a stored write answers repeat. The limit moves with
    // the number of writes: with 3 stored, seq 67 is taken and 68 is ahead.
    if (seq < 1 || seq > stored + seq_window) return put_result::ahead;
    bound(*d, "INSERT INTO writes (run, seq, file, bytes, received) VALUES (?, ?, ?, ?, ?)")
        .text(run)
        .number(seq)
        .text(file)
        .blob(bytes)
        .text(now)
        .row();
    bound(*d, "UPDATE runs SET stored = stored + 1, last_write = ?, stage = 'writing' WHERE id = ?")
        .text(now)
        .text(run)
        .row();
    return put_result::stored;
  };
  // The scope below resets the token check before the update. A second end changes neither time
  // nor status, so after 0 a later 5 still answers 0; the row is read again to report what was
  // kept.
  s.end_run = [d](const std::string& run, const std::string& token_hash, int status, const std::string& now) {
    run_end out;
    {
      bound r(*d, "SELECT token_hash FROM runs WHERE id = ?");
      r.text(run);
      if (!r.row() || !same_hash(r.column_text(0), token_hash)) return out;
    }
    bound(*d, "UPDATE runs SET ended = coalesce(ended, ?), status = coalesce(status, ?), stage = 'ended' WHERE id = ?")
        .text(now)
        .number(status)
        .text(run)
        .row();
    bound r(*d, "SELECT study, status, stored FROM runs WHERE id = ?");
    r.text(run);
    r.row();
    out.allowed = true;
    out.study = r.column_text(0);
    out.status = int(r.column_number(1));
    out.stored = r.column_number(2);
    return out;
  };
  s.runs = [d](const std::string& study) {
    std::vector<run_row> out;
    bound q(*d,
            "SELECT id, study, coalesce(participant, ''), started, coalesce(ended, ''), status, stored,"
            " coalesce(link, ''), coalesce(stage, ''), coalesce(last_write, ''), coalesce(client, ''), source, excluded"
            " FROM runs WHERE ? = '' OR study = ? ORDER BY started, id");
    q.text(study).text(study);
    while (q.row()) {
      run_row r;
      r.run = q.column_text(0);
      r.study = q.column_text(1);
      r.participant = q.column_text(2);
      r.started = q.column_text(3);
      r.ended = q.column_text(4);
      // SQLite reads NULL as the number 0, which would make a running run look ended with status
      // 0.
      if (!q.column_null(5)) r.status = int(q.column_number(5));
      r.stored = q.column_number(6);
      r.link = q.column_text(7);
      r.stage = q.column_text(8);
      r.last_write = q.column_text(9);
      r.client = q.column_text(10);
      r.source = q.column_text(11);
      r.excluded = q.column_number(12) != 0;
      out.push_back(r);
    }
    return out;
  };
  s.writes = [d](const std::string& run) {
    std::vector<write_row> out;
    bound q(*d, "SELECT seq, file, bytes FROM writes WHERE run = ? ORDER BY seq");
    q.text(run);
    while (q.row()) out.push_back({q.column_number(0), q.column_text(1), q.column_text(2)});
    return out;
  };
  s.schema_version = [d] {
    bound q(*d, "SELECT max(version) FROM schema_version");
    return q.row() ? int(q.column_number(0)) : 0;
  };
  s.studies = [d] { return studies_of(*d, ""); };
  s.study = [d](const std::string& id) -> std::optional<study_row> {
    // With an empty id the query returns every study, and the first would pass for the one asked
    // for.
    if (id.empty()) return std::nullopt;
    auto found = studies_of(*d, id);
    if (found.empty()) return std::nullopt;
    return found[0];
  };
  s.link = [d](const std::string& id) -> std::optional<link_row> {
    bound q(*d, "SELECT id, study, single_use, used FROM links WHERE id = ?");
    q.text(id);
    if (!q.row()) return std::nullopt;
    return link_row{q.column_text(0), q.column_text(1), q.column_number(2) != 0, q.column_number(3)};
  };
  s.file_names = [d](const std::string& study) {
    std::vector<std::string> out;
    bound q(*d, "SELECT name FROM study_files WHERE study = ? ORDER BY name");
    q.text(study);
    while (q.row()) out.push_back(q.column_text(0));
    return out;
  };
  s.study_file = [d](const std::string& study, const std::string& name) -> std::optional<std::string> {
    bound q(*d, "SELECT bytes FROM study_files WHERE study = ? AND name = ?");
    q.text(study).text(name);
    if (!q.row()) return std::nullopt;
    return q.column_text(0);
  };
  s.close_study = [d](const std::string& id) {
    return bound(*d, "UPDATE studies SET closed = 1 WHERE id = ?").text(id).changed();
  };
  s.set_excluded = [d](const std::string& run, bool excluded) {
    return bound(*d, "UPDATE runs SET excluded = ? WHERE id = ?").number(excluded).text(run).changed();
  };
  return s;
}

}  // namespace server
