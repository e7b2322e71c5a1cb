// Where a run stands, read from its writes: the stages in the order a run passes them, the answers
// and wrong answers as the records count them, whatever order the writes arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "server/progress.h"

namespace {

using namespace server;

std::vector<std::string> records_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line + "\n");  // each keeps its CR LF
  return out;
}

TEST(Progress, StagesInTheOrderARunPassesThem) {
  run_progress p;
  std::int64_t seq = 0;
  auto put = [&](const std::string& file, const std::string& bytes) { progress_take(p, {++seq, file, bytes}); };
  EXPECT_EQ(progress_stage(p, false, false), "start question");
  put("digisum.log", "{\"event\":\"start\",\"run\":\"r\",\"row_limit\":6000}\n");
  EXPECT_EQ(progress_stage(p, false, false), "registration");
  put("SUZ1.exp", "H:Digisum Test,Sun Dec 20 10:00:00 2026,SUZUKI,34,0,SUZ1.exp\r\n");
  EXPECT_EQ(progress_stage(p, false, false), "pages");
  put("SUZ1.exp", "S: 3, 81\r\n");
  EXPECT_EQ(progress_stage(p, false, false), "practice, row 1 of 3");
  put("SUZ1.exp", "E: 2 166 151\r\n");
  EXPECT_EQ(progress_stage(p, false, false), "practice, row 2 of 3");
  put("SUZ1.exp", "S:15, 81\r\n");
  put("SUZ1.exp", "E:15 1615432\r\n");
  EXPECT_EQ(progress_stage(p, false, false), "first half, row 15 of 15");
  // The last row of the first half ends 6000 ticks after it began: 5432 had passed at the answer.
  ASSERT_TRUE(progress_row_left_ms(p));
  EXPECT_EQ(*progress_row_left_ms(p), (6000 - 5432) * 10);
  EXPECT_EQ(progress_stage(p, false, true), "rest");
  put("SUZ1.exp", "S:15, 81\r\n");
  EXPECT_FALSE(progress_row_left_ms(p));
  EXPECT_EQ(progress_stage(p, false, true), "second half, row 1 of 15");
  put("digisum.log", "{\"event\":\"end\",\"run\":\"r\",\"status\":0}\n");
  EXPECT_EQ(progress_stage(p, false, false), "ended");
  EXPECT_EQ(p.answers, 2);
  EXPECT_EQ(p.wrong, 1);
  EXPECT_EQ(p.files, (std::vector<std::string>{"digisum.log", "SUZ1.exp"}));
}

// The writes of a whole result file, shuffled and some sent twice, count as the file in order.
TEST(Progress, WritesOutOfOrderAndRepeatedCountOnce) {
  auto records = records_of(FIXTURES_DIR "/../../e2e/expected/complete.exp");
  ASSERT_GT(records.size(), 100u);
  std::vector<write_row> writes;
  for (std::size_t i = 0; i < records.size(); ++i) writes.push_back({std::int64_t(i + 1), "SUZ1.exp", records[i]});
  run_progress in_order;
  for (const auto& w : writes) progress_take(in_order, w);
  std::int64_t answers = 0, wrong = 0;
  for (const auto& r : records)
    if (r.rfind("E:", 0) == 0) ++answers, wrong += r[6] != r[7];
  EXPECT_EQ(in_order.answers, answers);
  EXPECT_EQ(in_order.wrong, wrong);
  EXPECT_EQ(progress_stage(in_order, false, false), "second half, row 15 of 15");

  std::mt19937 random(7);
  auto shuffled = writes;
  shuffled.insert(shuffled.end(), writes.begin(), writes.begin() + 20);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  run_progress mixed;
  for (const auto& w : shuffled) progress_take(mixed, w);
  EXPECT_EQ(mixed.answers, answers);
  EXPECT_EQ(mixed.wrong, wrong);
  EXPECT_EQ(mixed.taken, std::int64_t(records.size()));
  EXPECT_TRUE(mixed.waiting.empty());

  // A gap holds what comes after it: the H and S records alone count until seq 3 (the first answer) is there.
  run_progress gap;
  for (const auto& w : writes)
    if (w.seq != 3) progress_take(gap, w);
  EXPECT_EQ(gap.taken, 2);
  EXPECT_EQ(gap.answers, 0);
  progress_take(gap, writes[2]);
  EXPECT_EQ(gap.answers, answers);
}

}  // namespace
