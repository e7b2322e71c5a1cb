// The queue of digisum --collect: study links read or refused, and what the main thread writes read
// back whole, in order, with nothing of a write the result file took back, and never more than
// the whole entries of a queue cut off anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/collect_queue.h"

namespace {
TEST(CollectLink, StudyAndSingleUseLinksAreReadWithTheirServer) {
  struct accepted {
    const char* url;
    const char* base;
    bool single_use;
    const char* id;
  };
  for (const accepted& a : {
           accepted{"http://127.0.0.1:8080/s/eYiOnDaRjnmr", "http://127.0.0.1:8080", false, "eYiOnDaRjnmr"},
           accepted{"https://study.example.org/p/a-b_C9", "https://study.example.org", true, "a-b_C9"},
           accepted{"https://example.org/lab/digisum/s/X", "https://example.org/lab/digisum", false, "X"},
       }) {
    collect_link link;
    ASSERT_TRUE(collect_parse_url(a.url, &link)) << a.url;
    EXPECT_EQ(link.url, a.url);
    EXPECT_EQ(link.base, a.base);
    EXPECT_EQ(link.single_use, a.single_use);
    EXPECT_EQ(link.id, a.id);
  }
  for (const char* refused : {"http://h/s/a/b", "http://h/x/s", "http://h/s", "https:/h/s/a", "HTTP://h/s/a",
                              "http://h/s/\xC3\xA9", "http://h/s/a%20b", "http://h/s/a#b", "http://h/ss/a"}) {
    collect_link link;
    EXPECT_FALSE(collect_parse_url(refused, &link)) << refused;
  }
}

std::vector<std::int64_t> woken;
int finished = 0;
const collect_sender recorder = {
    .start = [](const char*) {},
    .wake = [](std::int64_t bytes) { woken.push_back(bytes); },
    .finish = [] { ++finished; },
};

std::string whole_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(CollectQueue, WritesAreReadBackWholeAndInOrderWithoutWhatWasTakenBack) {
  char folder[] = "/tmp/digisum-queue-test-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  ASSERT_EQ(chdir(folder), 0);
  collect_link link;
  ASSERT_TRUE(collect_parse_url("http://127.0.0.1:1/s/study", &link));
  collect_use(&recorder, link);
  // Bytes that look like entries, and a name that is not UTF-8 (the page's "%XX" for its file).
  const std::string start = "{\"event\":\"start\"}\ne 0\nw 9 1 1\n";
  collect_put("digisum.log", start);
  collect_sync();
  collect_participant("TA\x82\x01");
  collect_put(
      "TA\x82"
      "2.exp",
      "H:Digisum Test\r\n");
  collect_sync();
  collect_put(
      "TA\x82"
      "2.exp",
      "E:taken back\r\n");
  collect_take_back();
  collect_put(
      "TA\x82"
      "2.exp",
      "E:kept\r\n");
  collect_sync();
  collect_end(130);
  EXPECT_EQ(finished, 1);

  std::string name;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().extension() == ".queue") name = entry.path().filename().string();
  ASSERT_FALSE(name.empty());
  const std::string data = whole_file(name);
  ASSERT_FALSE(woken.empty());
  EXPECT_EQ(woken.back(), static_cast<std::int64_t>(data.size()));  // all of it synced, so sendable

  std::string run, url;
  std::size_t at = 0;
  ASSERT_TRUE(queue_read_header(data, &run, &url, &at));
  EXPECT_EQ(url, link.url);
  EXPECT_EQ(name, "digisum-" + run + ".queue");
  struct wanted {
    char kind;
    std::int64_t seq;
    std::string file, bytes;
    int status;
  };
  const std::vector<wanted> entries = {
      {'w', 1, "digisum.log", start, 0},
      {'p', 0, "", "TA\xEF\xBF\xBD?", 0},
      {'w', 2, "TA%822.exp", "H:Digisum Test\r\n", 0},
      {'w', 4, "TA%822.exp", "E:kept\r\n", 0},
      {'e', 0, "", "", 130},
  };
  std::vector<std::size_t> ends;
  for (const wanted& w : entries) {
    queue_entry e;
    const long size = queue_read_entry(data, at, &e);
    ASSERT_GT(size, 0) << "at byte " << at;
    EXPECT_EQ(e.kind, w.kind);
    EXPECT_EQ(e.seq, w.seq);
    EXPECT_EQ(e.file, w.file);
    EXPECT_EQ(e.bytes, w.bytes);
    EXPECT_EQ(e.status, w.status);
    at += size;
    ends.push_back(at);
  }
  EXPECT_EQ(at, data.size());
  // Cut anywhere (a run killed in a write, a queue still being written), the queue reads as its
  // whole entries before the cut, and the rest as "not yet".
  const std::size_t header = data.find('\n') + 1;
  for (std::size_t cut = header; cut < data.size(); ++cut) {
    const std::string part = data.substr(0, cut);
    std::size_t from = header, whole = 0;
    queue_entry e;
    for (long size; (size = queue_read_entry(part, from, &e)) > 0; ++whole) from += size;
    EXPECT_EQ(queue_read_entry(part, from, &e), 0) << "cut at " << cut;
    EXPECT_EQ(whole, static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin()))
        << "cut at " << cut;
  }
  queue_entry e;
  EXPECT_EQ(queue_read_entry("x 1\n", 0, &e), -1);
  EXPECT_EQ(queue_read_entry("w 1 3 2\nabcdeX", 0, &e), -1);  // its bytes not ended by a line feed
  ASSERT_EQ(chdir("/"), 0);
  std::filesystem::remove_all(folder);
}
}  // namespace
