// The stopwatch and delays against the virtual clock, to the tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "pc98/fronts.h"
#include "pc98/host.h"
#include "pc98/machine.h"
#include "pc98/mouse.h"
#include "pc98/ticks.h"
#include "tests/support/quiet_machine.h"

namespace {
class Ticks : public ::testing::Test {
 protected:
  void SetUp() override { quiet_machine_start(); }
  // Lets ms of virtual time pass without a delay, as a subject's thinking does.
  static void pass(std::int64_t ms) { host_wait_until(host_now_ms() + ms); }
};

TEST_F(Ticks, StopwatchCountsFromOneAtItsStart) {
  tick_watch(1);
  EXPECT_EQ(tick_watch(2), 1);
  pass(9);
  EXPECT_EQ(tick_watch(2), 1);
  pass(1);
  EXPECT_EQ(tick_watch(2), 2);
  pass(2040);
  EXPECT_EQ(tick_watch(2), 206);
  tick_watch(3);
  tick_watch(1);
  EXPECT_EQ(tick_watch(2), 1) << "a new start begins again at 1";
  tick_watch(3);
}

TEST_F(Ticks, ReadWhileStoppedGivesTheNegatedCountWithLaterDelays) {
  tick_watch(1);
  pass(45);
  tick_watch(3);
  pass(1000);
  EXPECT_EQ(tick_watch(2), -5);
  tick_delay(3);
  EXPECT_EQ(tick_watch(2), -8);
}

TEST_F(Ticks, DelayWhileRunningAddsExactlyItsLengthAndRestartsThePeriod) {
  tick_watch(1);
  pass(7);
  tick_delay(10);
  EXPECT_EQ(tick_watch(2), 11);
  pass(9);
  EXPECT_EQ(tick_watch(2), 11) << "the delay's last tick began a fresh 10 ms period";
  pass(1);
  EXPECT_EQ(tick_watch(2), 12);
  tick_watch(3);
}

TEST_F(Ticks, DelayLastsItsLengthLessOneTick) {
  struct Case {
    std::int16_t ticks;
    std::int64_t ms;
  } cases[] = {{1, 0}, {0, 0}, {-5, 0}, {2, 10}, {4, 30}, {100, 990}};
  for (const Case& c : cases) {
    std::int64_t start = host_now_ms();
    tick_delay(c.ticks);
    EXPECT_EQ(host_now_ms() - start, c.ms) << "tick_delay(" << c.ticks << ")";
  }
}

TEST_F(Ticks, OnlyTheCommandsLowByteCounts) {
  tick_watch(0x101);
  EXPECT_EQ(tick_watch(0x202), 1);
  tick_watch(0);
  EXPECT_EQ(tick_watch(2), -1) << "0 stops like 3";
}

TEST_F(Ticks, CountIsSixteenBitsAndWraps) {
  tick_watch(1);
  pass(327660);
  EXPECT_EQ(tick_watch(2), 32767);
  pass(10);
  EXPECT_EQ(tick_watch(2), -32768);
  pass(327670);
  EXPECT_EQ(tick_watch(2), -1);
  pass(10);
  EXPECT_EQ(tick_watch(2), 0);
  tick_watch(3);
}
// The idle front: input polls take no time, however many, and never run out; only waits move the clock.
TEST_F(Ticks, PollsOfTheIdleFrontTakeNoTime) {
  tick_watch(1);
  std::int64_t start = host_now_ms();
  int x, y, left, right;
  for (int i = 0; i < 200000; ++i) mouse_read(&x, &y, &left, &right);
  EXPECT_EQ(host_now_ms(), start);
  EXPECT_EQ(tick_watch(2), 1);
  tick_delay(3);
  EXPECT_EQ(host_now_ms(), start + 20);
  EXPECT_EQ(tick_watch(2), 4);
  tick_watch(3);
}

// Timing health: a front in whose clock the program's own work takes time and whose delays end
// late, as a loaded machine's would.
namespace slow {
std::int64_t now = 0;
std::int64_t overshoot_ms = 0;   // how far past its deadline a delay returns
std::int64_t poll_sleep_ms = 0;  // how long a poll sleeps before input comes
std::int64_t now_ms() { return now; }
void poll() { now += poll_sleep_ms; }
void nothing() {}
void wait_until(std::int64_t ms) { now = std::max(now, ms + overshoot_ms); }
void sound(bool, double) {}
void warp(int, int) {}
std::tm local_time() { return std::tm{}; }
constexpr front_ops ops = {.name = "slow",
                           .now_ms = now_ms,
                           .poll = poll,
                           .drop_typed_keys = nothing,
                           .wait_until = wait_until,
                           .sound = sound,
                           .warp = warp,
                           .local_time = local_time,
                           .close = nothing};
}  // namespace slow

TEST(TimingHealth, LatenessIsWhatTheProgramAddsAfterTheFrontHandsBackControl) {
  host_use_front(&slow::ops);
  machine_power_on();
  slow::now = 1000;
  slow::poll_sleep_ms = 100;
  tick_watch(1);  // the next period ends at 1010
  host_poll();    // sleeps to 1100: the ten ticks due in the sleep run as it returns, not late
  tick_update();
  EXPECT_EQ(tick_late_ms_max(), 0);
  slow::now += 25;  // the program works (draws, syncs a record) until 1125
  EXPECT_EQ(tick_watch(2), 13);
  EXPECT_EQ(tick_late_ms_max(), 15) << "the tick due at 1110 ran at 1125";
  EXPECT_EQ(delay_late_ms_max(), 0);
  slow::overshoot_ms = 7;
  tick_delay(5);
  EXPECT_EQ(delay_late_ms_max(), 7);
  tick_watch(3);
  machine_power_on();
  EXPECT_EQ(tick_late_ms_max(), 0) << "power-on starts the figures afresh";
  EXPECT_EQ(delay_late_ms_max(), 0);
  host_use_front(idle_front_open());
}

TEST_F(Ticks, VirtualTimeIsNeverLate) {
  tick_watch(1);
  pass(2345);
  for (int i = 0; i < 5; ++i) host_poll();
  tick_delay(50);
  tick_watch(2);
  tick_watch(3);
  tick_delay(30);
  EXPECT_EQ(tick_late_ms_max(), 0);
  EXPECT_EQ(delay_late_ms_max(), 0);
}
}  // namespace
