#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "platform/Event.h"
#include "support/ManualClock.h"

namespace qgx::platform {
namespace {

// The local time as days since 1899-12-30 (the unix epoch is day 25569),
// compared whole, so that a midnight between the two readings changes
// nothing.
TEST(SystemClockTest, NowIsTodaysLocalDayCount) {
  const std::time_t t = std::time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  const double now = SystemClock().Now();
  const double expected = static_cast<double>(timegm(&local)) / 86400.0 + 25569.0;
  EXPECT_NEAR(now, expected, 5.0 / 86400.0);
  // 2020-01-01 is day 43831; the day count grows by one a day from there.
  EXPECT_GT(now, 43831.0);
}

TEST(SystemClockTest, SleepEndsAtOnceWhenStopIsSet) {
  TEvent stop;
  stop.SetEvent();
  EXPECT_TRUE(SystemClock().SleepFor(std::chrono::hours(1), &stop));
  EXPECT_FALSE(SystemClock().SleepFor(std::chrono::milliseconds(0)));
}

TEST(ManualClockTest, SleepsAdvanceSimulatedTimeAndAreRecorded) {
  test::ManualClock clock(45658.0, 0xFFFFFF00u);
  EXPECT_FALSE(clock.SleepFor(std::chrono::milliseconds(512)));
  EXPECT_EQ(clock.TickCount(), 0x100u);  // the tick count wraps as the system's does
  EXPECT_NEAR(clock.Now(), 45658.0 + 512.0 / 86400000.0, 1e-9);
  ASSERT_EQ(clock.Sleeps().size(), 1u);
  TEvent stop;
  stop.SetEvent();
  EXPECT_TRUE(clock.SleepFor(std::chrono::seconds(1), &stop));
}

}  // namespace
}  // namespace qgx::platform
