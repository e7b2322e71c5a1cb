// The engine for a study that outgrows one machine: PostgreSQL through libpq. Several server
// processes may share one database; a run's row is locked while its write is checked and stored,
// and a batch takes its runs' locks in one order, so two servers writing one run wait, never clash.
#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "server/storage.h"

namespace server {
namespace {

// Fills the storage table with operations that run named prepared statements on one libpq
// connection. Opening connects, brings the schema up to date, then prepares the statements, in
// that order because preparing needs the tables and columns to exist. The operations share the
// connection through a shared pointer that each lambda holds, so it closes when the last of them
// is gone. `transaction` opens and commits around a body that calls the others. A failed statement
// becomes a std::runtime_error carrying the engine's message, which decides there between another
// attempt and giving up.
struct statement_text {
  const char* name;
  const char* sql;
};
// Each name is the one the statement is prepared under and the one `run` looks it up by, so both
// must match. No parameter types are declared; the server infers them from the columns, which is
// how a number sent as text reaches a BIGINT. In `runs` and `studies`, an empty $1 switches the
// filter off and every row comes back.
const statement_text statements[] = {
    {"study", "INSERT INTO studies (id, name, settings, researcher_hash, created) VALUES ($1, $2, $3, $4, $5)"},
    {"link", "INSERT INTO links (id, study, single_use) VALUES ($1, $2, $3)"},
    {"study_file", "INSERT INTO study_files (study, name, bytes) VALUES ($1, $2, $3)"},
    {"link_of",
     "SELECT links.study, single_use, used, closed, researcher_hash FROM links"
     " JOIN studies ON studies.id = links.study WHERE links.id = $1 FOR UPDATE OF links"},
    {"link_used", "UPDATE links SET used = used + 1 WHERE id = $1"},
    {"run",
     "INSERT INTO runs (id, study, link, participant, token_hash, started, stage, client, source)"
     " VALUES ($1, $2, $3, $4, $5, $6, 'begun', $7, $8)"},
    {"run_lock", "SELECT token_hash, stored FROM runs WHERE id = $1 FOR UPDATE"},
    {"write_same", "SELECT file = $3 AND bytes = $4 FROM writes WHERE run = $1 AND seq = $2"},
    {"write", "INSERT INTO writes (run, seq, file, bytes, received) VALUES ($1, $2, $3, $4, $5)"},
    {"stored", "UPDATE runs SET stored = stored + 1, last_write = $2, stage = 'writing' WHERE id = $1"},
    {"end",
     "UPDATE runs SET ended = coalesce(ended, $2), status = coalesce(status, $3), stage = 'ended'"
     " WHERE id = $1 RETURNING study, status, stored"},
    {"runs",
     "SELECT id, study, coalesce(participant, ''), started, coalesce(ended, ''), status, stored,"
     " coalesce(link, ''), coalesce(stage, ''), coalesce(last_write, ''), coalesce(client, ''), source, excluded"
     " FROM runs WHERE $1::text = '' OR study = $1 ORDER BY started, id"},
    {"writes", "SELECT seq, file, bytes FROM writes WHERE run = $1 ORDER BY seq"},
    {"version", "SELECT max(version) FROM schema_version"},
    {"studies",
     "SELECT id, name, settings, coalesce(created, ''), researcher_hash, closed,"
     " (SELECT count(*) FROM runs WHERE runs.study = studies.id),"
     " (SELECT count(*) FROM runs WHERE runs.study = studies.id AND status = 0 AND stored > 0)"
     " FROM studies WHERE $1::text = '' OR id = $1 ORDER BY coalesce(created, ''), id"},
    {"link_row", "SELECT id, study, single_use, used FROM links WHERE id = $1"},
    {"file_names", "SELECT name FROM study_files WHERE study = $1 ORDER BY name"},
    {"file", "SELECT bytes FROM study_files WHERE study = $1 AND name = $2"},
    {"close", "UPDATE studies SET closed = true WHERE id = $1"},
    {"exclude", "UPDATE runs SET excluded = $2 WHERE id = $1"},
};

// Sent as one string inside the transaction `migrate` has open. The table schema_version is absent
// here because `migrate` creates it first, to be able to ask for the version. A new database gets
// this and then version 2, leaving rows 1 and 2, of which the highest counts.
const char* const schema_v1 =
    "CREATE TABLE studies (id TEXT PRIMARY KEY, name TEXT NOT NULL, settings TEXT NOT NULL,"
    " researcher_hash BYTEA NOT NULL, closed BOOLEAN NOT NULL DEFAULT false);"
    "CREATE TABLE links (id TEXT PRIMARY KEY, study TEXT NOT NULL REFERENCES studies(id),"
    " single_use BOOLEAN NOT NULL, used INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE runs (id TEXT PRIMARY KEY, study TEXT NOT NULL REFERENCES studies(id), link TEXT,"
    " participant TEXT, token_hash BYTEA NOT NULL, started TEXT NOT NULL, ended TEXT, status INTEGER,"
    " stage TEXT, stored BIGINT NOT NULL DEFAULT 0, last_write TEXT);"
    "CREATE TABLE writes (run TEXT NOT NULL REFERENCES runs(id), seq BIGINT NOT NULL, file TEXT NOT NULL,"
    " bytes BYTEA NOT NULL, received TEXT NOT NULL, PRIMARY KEY (run, seq));"
    "INSERT INTO schema_version VALUES (1);";

// Version 2: a study's creation time and its own files; a run's client, source and exclusion.
const char* const schema_v2 =
    "ALTER TABLE studies ADD COLUMN created TEXT;"
    "CREATE TABLE study_files (study TEXT NOT NULL REFERENCES studies(id), name TEXT NOT NULL, bytes BYTEA NOT NULL,"
    " PRIMARY KEY (study, name));"
    "ALTER TABLE runs ADD COLUMN client TEXT;"
    "ALTER TABLE runs ADD COLUMN source TEXT NOT NULL DEFAULT 'page';"
    "ALTER TABLE runs ADD COLUMN excluded INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX runs_of_study ON runs (study);"
    "INSERT INTO schema_version VALUES (2);";

// A value for a statement: text, or raw bytes sent as binary (bytea), or NULL.
struct value {
  // For text the server reads up to the terminating zero; only binary values depend on the length.
  std::string bytes;
  bool binary = false;
  bool null = false;
};
value blob(const std::string& b) { return {b, true}; }
value text(const std::string& t) { return {t, false}; }
value number(std::int64_t n) { return {std::to_string(n), false}; }
value maybe(const std::string& t) { return {t, false, t.empty()}; }  // NULL when empty

using result_ptr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Owns the connection. Prepared statements live in the server's session, so each `connect` must be
// followed by `prepare` before `run` can work.
struct db {
  std::string url;
  PGconn* conn = nullptr;
  ~db() { PQfinish(conn); }
  // A failed statement's message is taken from its result, a failed connection's from the
  // connection. libpq ends its messages with a newline, which is cut off so the text can stand
  // inside another message.
  [[noreturn]] void fail(const std::string& what, const PGresult* r = nullptr) {
    std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw std::runtime_error("postgresql: " + what + ": " + message);
  }
  void connect() {
    // Harmless the first time, since PQfinish accepts null; on a reconnect it frees the dead
    // connection.
    PQfinish(conn);
    conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) != CONNECTION_OK) fail("cannot connect");
    // Keeps notices off stderr, such as the one CREATE TABLE IF NOT EXISTS gives at each start
    // when the table is there.
    PQclear(PQexec(conn, "SET client_min_messages = warning"));
  }
  // For plain SQL without parameters, several statements in one string included. Both success
  // codes are accepted because BEGIN returns no rows while SELECT does.
  result_ptr exec(const char* sql) {
    result_ptr r(PQexec(conn, sql), PQclear);
    auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(sql, r.get());
    return r;
  }
  void prepare() {
    for (const auto& s : statements) {
      result_ptr r(PQprepare(conn, s.name, s.sql, 0, nullptr), PQclear);
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(s.name, r.get());
    }
  }
  // Runs a prepared statement with `values` as $1, $2 and so on. The pointers collected here look
  // into `values`, which outlives the call. The last argument asks for results as text, so numbers
  // are parsed from digits, booleans arrive as "t" or "f", and bytea columns must go through
  // `bytea`.
  result_ptr run(const char* name, const std::vector<value>& values) {
    std::vector<const char*> data;
    std::vector<int> lengths, formats;
    for (const value& v : values) {
      data.push_back(v.null ? nullptr : v.bytes.data());
      lengths.push_back(int(v.bytes.size()));
      formats.push_back(v.binary ? 1 : 0);
    }
    result_ptr r(PQexecPrepared(conn, name, int(values.size()), data.data(), lengths.data(), formats.data(), 0),
                 PQclear);
    auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(name, r.get());
    return r;
  }
};

// NULL comes back as an empty string, so a column that can be NULL is either wrapped in coalesce
// in its query or tested with PQgetisnull before it is parsed.
std::string field(const result_ptr& r, int row, int column) {
  return std::string(PQgetvalue(r.get(), row, column), PQgetlength(r.get(), row, column));
}
// Undoes the text form in which a bytea column arrives. libpq allocates the decoded bytes, so they
// are copied into a string, with their length because they may hold zeros, and freed with
// PQfreemem.
std::string bytea(const result_ptr& r, int row, int column) {
  std::size_t length = 0;
  unsigned char* raw =
      PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), row, column)), &length);
  if (!raw) throw std::runtime_error("postgresql: a stored value could not be read");
  std::string out(reinterpret_cast<char*>(raw), length);
  PQfreemem(raw);
  return out;
}

void migrate(db& d) {
  // One server at a time upgrades the schema; the others wait for the lock and find it done.
  d.exec("BEGIN");
  try {
    // Taken before the CREATE TABLE, since two servers creating the same table at once can clash
    // even with IF NOT EXISTS. The lock belongs to the transaction: COMMIT or ROLLBACK releases
    // it.
    d.exec("SELECT pg_advisory_xact_lock(2026122101)");
    d.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    // max over an empty table is NULL, which std::stoi could not parse; coalesce makes a new
    // database version 0.
    auto r = d.exec("SELECT coalesce(max(version), 0) FROM schema_version");
    int version = std::stoi(field(r, 0, 0));
    if (version > schema_current) throw std::runtime_error("the database was made by a newer digisum-server");
    // A database of version 1 is upgraded in this same transaction: stopped halfway, it stays as it was.
    if (version < 1) d.exec(schema_v1);
    // Not an else: a database at 0 takes both steps, one at 1 only this one, one at 2 neither.
    if (version < 2) d.exec(schema_v2);
    d.exec("COMMIT");
  } catch (...) {
    // Goes past `exec` so that a rollback that fails cannot throw and replace the error being
    // reported.
    PQclear(PQexec(d.conn, "ROLLBACK"));
    throw;
  }
}

// Works on the text that `fail` puts into the exception, so the engine's message must stay part of
// what is thrown.
bool retryable(const std::string& message) {
  // A deadlock or serialization failure between servers: the whole batch again.
  return message.find("deadlock") != std::string::npos || message.find("could not serialize") != std::string::npos;
}

}  // namespace

storage open_postgresql(const std::string& url) {
  auto d = std::make_shared<db>();
  d->url = url;
  d->connect();
  migrate(*d);
  d->prepare();

  storage s;
  s.engine = "postgresql";
  // Makes at most four attempts: 0, 1 and 2 may be followed by another, 3 may not. Since `body`
  // can run more than once, whatever it collects outside the database must be reset at its start.
  // It must also let a statement's exception out, because after an error PostgreSQL refuses the
  // rest of the transaction and a COMMIT only ends it as a rollback.
  s.transaction = [d](const std::function<void()>& body) {
    for (int attempt = 0;; ++attempt) {
      if (PQstatus(d->conn) != CONNECTION_OK) {
        d->connect();  // the server went away and came back: the prepared statements again
        d->prepare();
      }
      try {
        d->exec("BEGIN");
        body();
        d->exec("COMMIT");
        return;
      } catch (const std::runtime_error& e) {
        // With the connection lost there is nothing to roll back; the server drops the open
        // transaction itself. Such an error is passed on unless its text is retryable, and the
        // next call reconnects at the top of the loop.
        if (PQstatus(d->conn) == CONNECTION_OK) PQclear(PQexec(d->conn, "ROLLBACK"));
        if (attempt >= 3 || !retryable(e.what())) throw;
      }
    }
  };
  // The study's row goes in first because links and study_files refer to it. A duplicate id fails
  // the insert, and the exception undoes the whole transaction.
  s.create_study = [d](const new_study& n) {
    d->run("study", {text(n.id), text(n.name), text(n.settings), blob(n.researcher_hash), text(n.created)});
    for (const std::string& link : n.link_ids)
      d->run("link", {text(link), text(n.id), text(n.single_use ? "true" : "false")});
    for (const study_file& f : n.files) d->run("study_file", {text(n.id), text(f.name), blob(f.bytes)});
  };
  // The query locks the link's row until the transaction ends, so of two servers given the same
  // single-use link the second waits and then reads used as 1. The checks run from unknown link to
  // wrong researcher, used link and closed study, and the first that applies is the answer.
  // Nothing is written before all have passed.
  s.begin_run = [d](const run_request& q) {
    auto l = d->run("link_of", {text(q.key)});
    if (PQntuples(l.get()) == 0) return run_begun{run_refusal::unknown, {}};
    bool single_use = field(l, 0, 1) == "t";
    // The kind of link must fit the way it was asked for. A single-use link with by_study true
    // gives true == true and is refused, as is an open link with by_study false.
    if (single_use == q.by_study) return run_begun{run_refusal::unknown, {}};  // a study's key is its open link
    if (q.researcher_hash && !same_hash(bytea(l, 0, 4), *q.researcher_hash))
      return run_begun{run_refusal::wrong_researcher, {}};
    if (single_use && field(l, 0, 2) != "0") return run_begun{run_refusal::link_used, {}};
    if (field(l, 0, 3) == "t") return run_begun{run_refusal::closed, {}};
    std::string of = field(l, 0, 0);
    d->run("link_used", {text(q.key)});
    // A missing client is stored as NULL, an empty participant as an empty string. The link column
    // gets the key, which for an open link is the study's id.
    d->run("run", {text(q.run), text(of), text(q.key), text(q.participant), blob(q.token_hash), text(q.now),
                   maybe(q.client), text(q.researcher_hash ? "lab" : "page")});
    return run_begun{run_refusal::none, q.run};
  };
  s.put_write = [d](const std::string& run, const std::string& token_hash, std::int64_t seq, const std::string& file,
                    const std::string& bytes, const std::string& now) {
    // The lock holds until commit, so the count read here is still right when the window is
    // checked and when it is raised by one.
    auto r = d->run("run_lock", {text(run)});
    if (PQntuples(r.get()) == 0 || !same_hash(bytea(r, 0, 0), token_hash)) return put_result::not_allowed;
    std::int64_t stored = std::stoll(field(r, 0, 1));
    // Gives no row when this seq is new, else one boolean: whether both file name and bytes equal
    // what is stored. It comes before the window check, so a resent write is recognised whatever
    // its seq.
    auto w = d->run("write_same", {text(run), number(seq), text(file), blob(bytes)});
    if (PQntuples(w.get()) > 0) return field(w, 0, 0) == "t" ? put_result::repeat : put_result::conflict;
    // `stored` counts writes and is not the highest seq. With 10 stored, seq 74 is accepted and 75
    // is ahead; with none, 64 is the furthest. Zero and negative numbers get the same answer.
    if (seq < 1 || seq > stored + seq_window) return put_result::ahead;
    d->run("write", {text(run), number(seq), text(file), blob(bytes), text(now)});
    d->run("stored", {text(run), text(now)});
    return put_result::stored;
  };
  // coalesce in the update keeps the first end: a run ended with status 3 and then with 0 still
  // returns 3 and its first time. RETURNING gives the row after the update, so status is set by
  // then.
  s.end_run = [d](const std::string& run, const std::string& token_hash, int status, const std::string& now) {
    run_end out;
    auto r = d->run("run_lock", {text(run)});
    if (PQntuples(r.get()) == 0 || !same_hash(bytea(r, 0, 0), token_hash)) return out;
    auto e = d->run("end", {text(run), text(now), number(status)});
    out.allowed = true;
    out.study = field(e, 0, 0);
    out.status = std::stoi(field(e, 0, 1));
    out.stored = std::stoll(field(e, 0, 2));
    return out;
  };
  s.runs = [d](const std::string& study) {
    std::vector<run_row> out;
    auto q = d->run("runs", {text(study)});
    for (int i = 0; i < PQntuples(q.get()); ++i) {
      run_row r;
      r.run = field(q, i, 0);
      r.study = field(q, i, 1);
      r.participant = field(q, i, 2);
      r.started = field(q, i, 3);
      r.ended = field(q, i, 4);
      // NULL means the run has not ended; parsing its empty text would throw.
      if (!PQgetisnull(q.get(), i, 5)) r.status = std::stoi(field(q, i, 5));
      r.stored = std::stoll(field(q, i, 6));
      r.link = field(q, i, 7);
      r.stage = field(q, i, 8);
      r.last_write = field(q, i, 9);
      r.client = field(q, i, 10);
      r.source = field(q, i, 11);
      // This column is an INTEGER, unlike the BOOLEAN closed and single_use, hence "0" here and
      // "t" there.
      r.excluded = field(q, i, 12) != "0";
      out.push_back(r);
    }
    return out;
  };
  s.writes = [d](const std::string& run) {
    std::vector<write_row> out;
    auto q = d->run("writes", {text(run)});
    for (int i = 0; i < PQntuples(q.get()); ++i)
      out.push_back({std::stoll(field(q, i, 0)), field(q, i, 1), bytea(q, i, 2)});
    return out;
  };
  s.schema_version = [d] {
    auto q = d->run("version", {});
    return std::stoi(field(q, 0, 0));
  };
  // Shared by `studies` and `study`; an empty id selects all. Those without a creation time sort
  // first, as coalesce turns it into an empty string.
  auto studies_of = [d](const std::string& id) {
    std::vector<study_row> out;
    auto q = d->run("studies", {text(id)});
    for (int i = 0; i < PQntuples(q.get()); ++i)
      out.push_back({field(q, i, 0), field(q, i, 1), field(q, i, 2), field(q, i, 3), bytea(q, i, 4),
                     field(q, i, 5) == "t", std::stoll(field(q, i, 6)), std::stoll(field(q, i, 7))});
    return out;
  };
  s.studies = [studies_of] { return studies_of(""); };
  s.study = [studies_of](const std::string& id) -> std::optional<study_row> {
    // An empty id would switch the filter off, and the first study of all would be returned as the
    // match.
    if (id.empty()) return std::nullopt;
    auto found = studies_of(id);
    if (found.empty()) return std::nullopt;
    return found[0];
  };
  s.link = [d](const std::string& id) -> std::optional<link_row> {
    auto q = d->run("link_row", {text(id)});
    if (PQntuples(q.get()) == 0) return std::nullopt;
    return link_row{field(q, 0, 0), field(q, 0, 1), field(q, 0, 2) == "t", std::stoll(field(q, 0, 3))};
  };
  s.file_names = [d](const std::string& study) {
    std::vector<std::string> out;
    auto q = d->run("file_names", {text(study)});
    for (int i = 0; i < PQntuples(q.get()); ++i) out.push_back(field(q, i, 0));
    return out;
  };
  s.study_file = [d](const std::string& study, const std::string& name) -> std::optional<std::string> {
    auto q = d->run("file", {text(study), text(name)});
    if (PQntuples(q.get()) == 0) return std::nullopt;
    return bytea(q, 0, 0);
  };
  s.close_study = [d](const std::string& id) {
    // PQcmdTuples gives the number of matched rows as text, "0" when there is no such study.
    // Closing a study that is already closed still matches and returns true.
    return std::string(PQcmdTuples(d->run("close", {text(id)}).get())) != "0";
  };
  s.set_excluded = [d](const std::string& run, bool excluded) {
    return std::string(PQcmdTuples(d->run("exclude", {text(run), number(excluded)}).get())) != "0";
  };
  return s;
}

// rfind with position 0 tests only the beginning, so a file name with such a prefix further in
// still opens as SQLite.
storage open_storage(const std::string& db) {
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) return open_postgresql(db);
  return open_sqlite(db);
}

}  // namespace server
