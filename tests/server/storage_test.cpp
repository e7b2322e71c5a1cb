// The storage interface's cases, each against both engines: SQLite in a temporary file, and the
// tests' own PostgreSQL (tests/support/postgres.sh), a fresh database for every case.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/storage.h"
#include "server/tokens.h"

namespace {

using namespace server;

// Only the first line of the file is read. When the file is missing the result stays empty, which
// fresh_database passes on as an empty name and SetUp turns into a failure.
std::string postgres_url() {
  std::ifstream in(POSTGRES_URL_FILE);
  std::string url;
  std::getline(in, url);
  return url;
}

// A database of its own for one case: a file name, or a URL of a database made for it.
std::string fresh_database(const std::string& engine) {
  static int made = 0;
  // The process number keeps test processes running side by side apart, and the count keeps one
  // process's cases apart: case_4711_1, then case_4711_2.
  std::string name = "case_" + std::to_string(getpid()) + "_" + std::to_string(++made);
  if (engine == "sqlite") {
    auto path = std::filesystem::temp_directory_path() / (name + ".db");
    // An earlier process with the same number may have left a file of this name; a case has to
    // start without one.
    std::filesystem::remove(path);
    return path.string();
  }
  std::string admin = postgres_url();
  if (admin.empty()) return {};
  // CREATE DATABASE has to be sent over a connection to a database that already exists, the one
  // the tests' URL names.
  PGconn* c = PQconnectdb(admin.c_str());
  PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
  PQfinish(c);
  // Replaces what follows the last slash, so a URL ending in /postgres comes back ending in
  // /case_4711_3.
  return admin.substr(0, admin.rfind('/') + 1) + name;
}

// Runs each case on one engine, named by the parameter, with a new database opened as s. The
// helpers make studies, runs and writes through s; execute goes around it with a connection of its
// own.
class Storage : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db = fresh_database(GetParam());
    // A fatal failure in SetUp keeps the case's body from running, so no case works on a storage
    // that was not opened.
    if (db.empty()) GTEST_FAIL() << "the tests' PostgreSQL is not running (" POSTGRES_URL_FILE ")";
    s = open_storage(db);
  }
  void TearDown() override {
    if (GetParam() == "sqlite") {
      // SQLite in WAL mode keeps two more files beside the database; removing one that is not
      // there is no error. PostgreSQL databases are not dropped here.
      for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(db + tail);
    }
  }
  // With 0 the study is open and its one link is its own id, so that id serves as the key to begin
  // runs. With n above 0 it gets n new link ids instead, and its own id is no link. The links are
  // left in last_links until the next call replaces them.
  std::string study(int single_use = 0) {
    std::string id = random_id(9);
    std::vector<std::string> links{id};
    if (single_use) links.clear();
    for (int i = 0; i < single_use; ++i) links.push_back(random_id(12));
    new_study n{id, "pilot", "{}", token_hash("researcher"), "2026-12-21T08:00:00.000Z", single_use > 0, links, {}};
    s.transaction([&] { s.create_study(n); });
    last_links = links;
    return id;
  }
  // A run begun with its token "token-RUN".
  std::string run(const std::string& of) {
    // The token is made from the run's id, so put and the cases can rebuild it from the id alone.
    // The key is passed as a study's, so the study has to be an open one.
    std::string id = random_id(12);
    run_begun begun;
    s.transaction([&] { begun = s.begin_run({of, "", id, token_hash("token-" + id), "t0", true, "", {}}); });
    EXPECT_EQ(begun.refused, run_refusal::none);
    return id;
  }
  // An empty token stands for the run's right one, "token-" and its id; a case gives another to
  // see it refused.
  put_result put(const std::string& r, std::int64_t seq, const std::string& bytes, const std::string& file = "A.exp",
                 const std::string& token = "") {
    put_result result;
    s.transaction(
        [&] { result = s.put_write(r, token_hash(token.empty() ? "token-" + r : token), seq, file, bytes, "t1"); });
    return result;
  }
  // SQL run straight on the database, beside the storage.
  void execute(const std::string& sql) {
    if (GetParam() == "sqlite") {
      sqlite3* c = nullptr;
      sqlite3_open(db.c_str(), &c);
      char* message = nullptr;
      int rc = sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &message);
      EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
      sqlite3_free(message);
      sqlite3_close(c);
    } else {
      PGconn* c = PQconnectdb(db.c_str());
      PGresult* r = PQexec(c, sql.c_str());
      // PQexec gives the result of the last command in the text, and a dump may end in a query as
      // well as in a command, so both outcomes count as success.
      EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
          << PQresultErrorMessage(r);
      PQclear(r);
      PQfinish(c);
    }
  }
  // The database replaced by the dump of one the first schema's server made.
  void load_fixture() {
    // The order matters: s lets go of SetUp's database before its file is removed, and the dump
    // needs an empty database because SetUp's already has the current tables. SQLite reuses the
    // file name, PostgreSQL gets a new database. Afterwards s is empty until the case opens it.
    s = storage{};
    TearDown();
    if (GetParam() == "postgresql") db = fresh_database("postgresql");
    std::ifstream in(std::string(FIXTURES_DIR "/v1_") + GetParam() + ".sql");
    std::stringstream sql;
    sql << in.rdbuf();
    // A dump that cannot be read gives empty text, which SQLite would run without an error.
    ASSERT_FALSE(sql.str().empty());
    execute(sql.str());
  }
  std::string db;
  storage s;
  std::vector<std::string> last_links;
};

TEST_P(Storage, SchemaIsMadeOnceAndKeptOnReopening) {
  std::string r = run(study());
  ASSERT_EQ(put(r, 1, "kept\n"), put_result::stored);
  EXPECT_EQ(s.schema_version(), schema_current);
  // The new storage is opened before the assignment lets the old one go, so for a moment both are
  // on the same database.
  s = open_storage(db);  // a second opening upgrades nothing and loses nothing
  EXPECT_EQ(s.schema_version(), schema_current);
  ASSERT_EQ(s.writes(r).size(), 1u);
  EXPECT_EQ(s.writes(r)[0].bytes, "kept\n");
}

TEST_P(Storage, ASchemaOfANewerServerIsLeftAlone) {
  // A version the server does not know: it refuses the database rather than write into it.
  if (GetParam() == "sqlite") {
    sqlite3* c = nullptr;
    sqlite3_open(db.c_str(), &c);
    // 3 is one past the version the upgrade cases expect. Once schema_current reaches 3, this
    // number and the one for PostgreSQL have to go up, or the server would know the version.
    sqlite3_exec(c, "INSERT INTO schema_version VALUES (3)", nullptr, nullptr, nullptr);
    sqlite3_close(c);
  } else {
    PGconn* c = PQconnectdb(db.c_str());
    PQclear(PQexec(c, "INSERT INTO schema_version VALUES (3)"));
    PQfinish(c);
  }
  EXPECT_THROW(open_storage(db), std::runtime_error);
}

TEST_P(Storage, RunsBeginOnlyOfAStudyOrLinkThatExists) {
  std::string open = study();
  std::string single = study(2);
  // An empty link begins the run by the study's id, with the sixth field true; otherwise the link
  // is the key and the field is false.
  auto begin = [&](const std::string& of, const std::string& link) {
    run_begun b;
    s.transaction([&] {
      b = s.begin_run({link.empty() ? of : link, "P-7", random_id(12), token_hash("t"), "t0", link.empty(), "", {}});
    });
    return b.refused;
  };
  EXPECT_EQ(begin(open, ""), run_refusal::none);
  EXPECT_EQ(begin(open, ""), run_refusal::none);  // an open link serves any number of subjects
  EXPECT_EQ(begin("nosuchstudy", ""), run_refusal::unknown);
  EXPECT_EQ(begin("", "nosuchlink"), run_refusal::unknown);
  ASSERT_EQ(last_links.size(), 2u);
  EXPECT_EQ(begin("", last_links[0]), run_refusal::none);
  EXPECT_EQ(begin("", last_links[0]), run_refusal::link_used);
  EXPECT_EQ(begin("", last_links[1]), run_refusal::none);
  EXPECT_EQ(begin(single, ""), run_refusal::unknown);  // a study of single-use links has no open one
  EXPECT_EQ(begin("", open), run_refusal::unknown);    // an open link is asked for as its study
  EXPECT_EQ(begin(last_links[1], ""), run_refusal::unknown);
  auto runs = s.runs("");
  // Two runs through the open study and one through each single-use link; the refused attempts
  // leave no row. An empty study name lists the runs of all studies.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [&](const run_row& r) { return r.study == single; }), 2);
  EXPECT_EQ(runs[0].participant, "P-7");
}

TEST_P(Storage, EachSeqIsStoredOnceAndOnlyWithItsRunsToken) {
  std::string of = study();
  std::string r = run(of), other = run(of);
  // The rows build on each other, so their order matters. Once 1, 3 and 2 are stored the run is
  // complete up to 3, and the window reaches from there: 3 + seq_window is still taken, one more
  // is ahead.
  struct {
    std::int64_t seq;
    const char* bytes;
    const char* file;
    std::string token;
    put_result want;
  } cases[] = {
      {1, "one\n", "A.exp", "", put_result::stored},
      {1, "one\n", "A.exp", "", put_result::repeat},          // resent after a lost answer
      {1, "One\n", "A.exp", "", put_result::conflict},        // other bytes under a stored seq
      {1, "one\n", "digisum.log", "", put_result::conflict},  // the same bytes of another file
      {3, "three\n", "A.exp", "", put_result::stored},        // a gap is held until filled
      {2, "two\n", "A.exp", "", put_result::stored},
      {3 + seq_window + 1, "far\n", "A.exp", "", put_result::ahead},
      {0, "zero\n", "A.exp", "", put_result::ahead},
      {4, "x\n", "A.exp", "token-" + other, put_result::not_allowed},  // another run's token
      {4, "x\n", "A.exp", "guessed", put_result::not_allowed},
      {3 + seq_window, "edge\n", "A.exp", "", put_result::stored},  // at the window's edge
  };
  for (const auto& c : cases)
    EXPECT_EQ(put(r, c.seq, c.bytes, c.file, c.token), c.want) << "seq " << c.seq << " " << c.bytes;
  // A run that does not exist is answered just as a wrong token is.
  put_result unknown;
  s.transaction([&] { unknown = s.put_write("nosuchrun", token_hash("token-nosuchrun"), 1, "A.exp", "x", "t"); });
  EXPECT_EQ(unknown, put_result::not_allowed);
  // The writes come back by seq, not by arrival: 2 was stored after 3 but is read before it.
  auto w = s.writes(r);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].bytes + w[1].bytes + w[2].bytes + w[3].bytes, "one\ntwo\nthree\nedge\n");
  EXPECT_EQ(w[3].seq, 3 + seq_window);
  EXPECT_TRUE(s.writes(other).empty());
}

TEST_P(Storage, BytesComeBackExactly) {
  std::string r = run(study());
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);  // Shift_JIS text, NUL, bytes that are not UTF-8
  ASSERT_EQ(put(r, 1, all, "%82%A0A2.exp"), put_result::stored);
  // A write of no bytes is still a write: it takes its seq and comes back as an empty string.
  ASSERT_EQ(put(r, 2, "", "digisum.log"), put_result::stored);
  auto w = s.writes(r);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].bytes, all);
  EXPECT_EQ(w[0].file, "%82%A0A2.exp");
  EXPECT_EQ(w[1].bytes, "");
}

TEST_P(Storage, ATransactionThatFailsKeepsNothing) {
  std::string r = run(study());
  // The write succeeds before the throw, so its row and its part in the run's count both have to
  // be undone, and the exception has to come through to the caller.
  EXPECT_THROW(s.transaction([&] {
    s.put_write(r, token_hash("token-" + r), 1, "A.exp", "lost\n", "t");
    throw std::runtime_error("the commit never came");
  }),
               std::runtime_error);
  EXPECT_TRUE(s.writes(r).empty());
  EXPECT_EQ(put(r, 1, "kept\n"), put_result::stored);  // the seq is free, the run's count right
  EXPECT_EQ(s.runs("")[0].stored, 1);
}

TEST_P(Storage, TheFirstEndIsKept) {
  std::string r = run(study());
  bool ok = false;
  EXPECT_TRUE(s.runs("")[0].ended.empty());
  s.transaction([&] { ok = s.end_run(r, token_hash("wrong"), 0, "t2").allowed; });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(s.runs("")[0].ended.empty());
  s.transaction([&] { ok = s.end_run(r, token_hash("token-" + r), 3, "t2").allowed; });
  EXPECT_TRUE(ok);
  run_end again;
  s.transaction([&] { again = s.end_run(r, token_hash("token-" + r), 0, "t3"); });  // the end resent
  EXPECT_TRUE(again.allowed);
  EXPECT_EQ(again.status, 3);  // the kept status is told, not the resent one
  auto row = s.runs("")[0];
  EXPECT_EQ(row.ended, "t2");
  EXPECT_EQ(row.status, 3);
}

// A database the first schema's server made (its dump, tests/server/fixtures): upgraded on opening,
// its runs and writes kept, the new columns at their defaults, and the new operations work on it.
TEST_P(Storage, AVersionOneDatabaseIsUpgradedWhole) {
  load_fixture();
  s = open_storage(db);
  EXPECT_EQ(s.schema_version(), 2);
  auto runs = s.runs("");
  ASSERT_EQ(runs.size(), 3u);
  std::string joined;
  for (const write_row& w : s.writes(runs[0].run)) joined += w.bytes;
  EXPECT_EQ(joined, "first\nsecond\n");
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_EQ(runs[0].participant, "P-1");
  for (const run_row& r : runs) {
    EXPECT_EQ(r.source, "page");
    EXPECT_FALSE(r.excluded);
    EXPECT_EQ(r.client, "");
  }
  auto studies = s.studies();
  ASSERT_EQ(studies.size(), 2u);
  EXPECT_EQ(studies[0].created, "");  // the first schema did not keep it
  // Summed over both studies, so the case does not depend on which of them the dump's runs belong
  // to.
  std::int64_t begun = 0, finished = 0;
  for (const study_row& st : studies) begun += st.runs, finished += st.finished;
  EXPECT_EQ(begun, 3);
  EXPECT_EQ(finished, 1);
  // Only an open study has a link under its own id, which tells it from one of single-use links;
  // the new run needs the open one.
  auto open =
      std::find_if(studies.begin(), studies.end(), [&](const study_row& st) { return s.link(st.id).has_value(); });
  ASSERT_NE(open, studies.end());
  EXPECT_TRUE(s.file_names(open->id).empty());
  run_begun b;
  s.transaction([&] { b = s.begin_run({open->id, "P-9", random_id(12), token_hash("t"), "t9", true, "{}", {}}); });
  EXPECT_EQ(b.refused, run_refusal::none);
  EXPECT_EQ(s.runs(open->id).back().client, "{}");
}

TEST_P(Storage, AnUpgradeThatFailsLeavesVersionOne) {
  load_fixture();
  // Something in the way of the upgrade's last step: nothing of the upgrade may stay.
  execute("CREATE INDEX runs_of_study ON writes (seq)");
  EXPECT_THROW(open_storage(db), std::runtime_error);
  execute("DROP INDEX runs_of_study");
  s = open_storage(db);  // had the failed attempt kept its first steps, this would fail on them
  EXPECT_EQ(s.schema_version(), 2);
  EXPECT_EQ(s.runs("").size(), 3u);
}

TEST_P(Storage, AStudyKeepsItsSettingsFilesAndLinks) {
  std::string binary;
  for (int b = 0; b < 256; ++b) binary += char(b);
  std::string settings = R"({"row_limit":10,"texts":null,"participant_param":"PROLIFIC_PID",)"
                         R"("completion_url":"https://example.org/done?cc=X","completion_code":null})";
  new_study n{"STUDY1",
              "pilot",
              settings,
              token_hash("researcher"),
              "2026-12-21T08:00:00.000Z",
              true,
              {"LINK1", "LINK2"},
              {{"DIGISUM.NUM", binary}, {"consent.html", "<p>Agree?</p>\n"}}};
  s.transaction([&] { s.create_study(n); });
  auto st = s.study("STUDY1");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->name, "pilot");
  // Compared as text: the settings have to come back character for character, with the order of
  // keys and the nulls unchanged.
  EXPECT_EQ(st->settings, settings);
  EXPECT_EQ(st->created, "2026-12-21T08:00:00.000Z");
  EXPECT_TRUE(same_hash(st->researcher_hash, token_hash("researcher")));
  EXPECT_FALSE(st->closed);
  EXPECT_FALSE(s.study("NOSUCH"));
  EXPECT_FALSE(s.study(""));
  // This is both the order given above and byte order, capitals first. Sorting by a language's
  // rules could put consent.html first.
  EXPECT_EQ(s.file_names("STUDY1"), (std::vector<std::string>{"DIGISUM.NUM", "consent.html"}));
  EXPECT_EQ(s.study_file("STUDY1", "DIGISUM.NUM"), binary);
  EXPECT_EQ(s.study_file("STUDY1", "consent.html"), "<p>Agree?</p>\n");
  EXPECT_FALSE(s.study_file("STUDY1", "panels.ptn"));
  auto l = s.link("LINK2");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->study, "STUDY1");
  EXPECT_TRUE(l->single_use);
  EXPECT_EQ(l->used, 0);
  run_begun b;
  s.transaction([&] { b = s.begin_run({"LINK2", "", "RUN1", token_hash("t"), "t1", false, "", {}}); });
  EXPECT_EQ(s.link("LINK2")->used, 1);
  EXPECT_FALSE(s.link("STUDY1"));  // a study of single-use links has no open link
}

TEST_P(Storage, ALabSeatIsBegunOnlyWithTheStudysResearcherToken) {
  std::string of = study();
  std::string other = study();
  std::string client = R"({"user_agent":"Mozilla/5.0","screen":"1920x1080","dpr":2})";
  // Without a researcher hash the run is a subject's own, with source "page"; with one, the hash
  // has to match the study's and the source is "lab".
  auto begin = [&](const std::string& key, std::optional<std::string> researcher) {
    run_begun b;
    s.transaction([&] {
      b = s.begin_run({key, "seat 3", random_id(12), token_hash("t"), "t0", true, client, researcher});
    });
    return b.refused;
  };
  EXPECT_EQ(begin(of, token_hash("researcher")), run_refusal::none);
  EXPECT_EQ(begin(of, token_hash("guessed")), run_refusal::wrong_researcher);
  EXPECT_EQ(begin(of, std::nullopt), run_refusal::none);
  s.transaction([&] { s.close_study(other); });
  EXPECT_EQ(begin(other, token_hash("guessed")), run_refusal::wrong_researcher);  // told before the closing
  auto runs = s.runs(of);
  ASSERT_EQ(runs.size(), 2u);
  // Both runs began at "t0", so the case does not rely on their order: if the first is the lab's,
  // the second has to be the page's, otherwise the first itself.
  EXPECT_EQ(runs[0].source == "lab" ? runs[1].source : runs[0].source, "page");
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const run_row& r) { return r.source == "lab"; }), 1);
  EXPECT_EQ(runs[0].client, client);
  EXPECT_EQ(runs[0].participant, "seat 3");
  EXPECT_TRUE(s.runs(other).empty());
}

TEST_P(Storage, AClosedStudyBeginsNoRunButKeepsTakingItsRuns) {
  std::string of = study();
  std::string r = run(of), finished = run(of), declined = run(of);
  ASSERT_EQ(put(finished, 1, "H record\n"), put_result::stored);
  run_end e;
  s.transaction([&] { s.end_run(declined, token_hash("token-" + declined), 0, "t2"); });  // 0, nothing stored
  s.transaction([&] { e = s.end_run(finished, token_hash("token-" + finished), 0, "t2"); });
  EXPECT_EQ(e.study, of);
  bool closed = false, unknown = true;
  s.transaction([&] { closed = s.close_study(of), unknown = s.close_study("NOSUCH"); });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(unknown);
  run_begun b;
  s.transaction([&] { b = s.begin_run({of, "", random_id(12), token_hash("t"), "t3", true, "", {}}); });
  EXPECT_EQ(b.refused, run_refusal::closed);
  EXPECT_EQ(put(r, 1, "after the close\n"), put_result::stored);
  s.transaction([&] { e = s.end_run(r, token_hash("token-" + r), 130, "t4"); });
  EXPECT_TRUE(e.allowed);
  EXPECT_EQ(e.stored, 1);
  auto st = s.study(of);
  EXPECT_TRUE(st->closed);
  EXPECT_EQ(st->runs, 3);
  // Of three ended runs only one counts as finished, having both status 0 and a stored write:
  // declined ended with 0 but stored nothing, and r stored a write but ended with 130.
  EXPECT_EQ(st->finished, 1);
}

TEST_P(Storage, ARunIsExcludedAndBack) {
  std::string r = run(study());
  bool ok = false, unknown = true;
  s.transaction([&] { ok = s.set_excluded(r, true), unknown = s.set_excluded("NOSUCH", true); });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(unknown);
  EXPECT_TRUE(s.runs("")[0].excluded);
  s.transaction([&] { s.set_excluded(r, false); });
  EXPECT_FALSE(s.runs("")[0].excluded);
}

// Two servers on one database, each its own connection, writing one run's seqs at once: every
// seq stored once, none refused for the other's lock.
TEST_P(Storage, TwoConnectionsWriteOneRun) {
  std::string r = run(study());
  storage second = open_storage(db);
  std::atomic<int> stored{0};
  // One thread takes the odd seqs from 1 to 119, the other the even ones from 2 to 120, 60 each.
  // Each has its own storage; only the atomic count is changed by both.
  auto writer = [&](storage& into, int first) {
    for (int seq = first; seq <= 120; seq += 2) {
      put_result got;
      into.transaction(
          [&] { got = into.put_write(r, token_hash("token-" + r), seq, "A.exp", std::to_string(seq), "t"); });
      stored += got == put_result::stored;
      // The loop's own step of 2 undoes this, so the same seq is tried again: 41 goes to 39 and
      // back to 41.
      if (got == put_result::ahead) seq -= 2;  // the other one's seq has not come yet: again
    }
  };
  // std::thread copies its arguments, so std::ref is needed to hand each writer the storage
  // itself.
  std::thread a(writer, std::ref(s), 1), b(writer, std::ref(second), 2);
  a.join();
  b.join();
  EXPECT_EQ(stored.load(), 120);
  auto w = s.writes(r);
  ASSERT_EQ(w.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(w[i].seq, i + 1);
  // The run's count is kept apart from the rows read above; had one connection overwritten the
  // other's update, it would be below 120.
  EXPECT_EQ(s.runs("")[0].stored, 120);
}

// The engine's name ends each case's name, which may hold only letters, digits and underscores. It
// also picks the branches in the fixture and the dump's file name, so the spelling has to agree in
// all three.
INSTANTIATE_TEST_SUITE_P(Engines, Storage, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
