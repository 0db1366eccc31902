// Tests of the millisecond stopwatch, on a scripted clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "clock_seam.h"
#include "harness.h"

namespace {

using clockseam::at;

// A present-day count of milliseconds since the epoch.
constexpr std::uint64_t kNow = 1766371292000ULL;

class Stopwatch : public ::testing::Test {
 protected:
  void TearDown() override { clockseam::script({}); }
};

TEST_F(Stopwatch, MeasuresWholeMilliseconds) {
  clockseam::script({at(kNow, 0), at(kNow + 250, 999)});
  resetTime();
  EXPECT_EQ(getTime(), 250);
  EXPECT_EQ(clockseam::used(), 2);
  EXPECT_FALSE(clockseam::sawTimeZone());
}

// 400 us before a full second to 200 us after it: each reading is cut to its
// millisecond, so 600 us read as 1 ms.
TEST_F(Stopwatch, SecondBoundary) {
  clockseam::script({at(kNow - 1, 600), at(kNow, 200)});
  resetTime();
  EXPECT_EQ(getTime(), 1);
}

// A start at 2^31 - 1 in the low 32 bits and a reading 5 ms later, which
// wraps to -2^31 + 4.
TEST_F(Stopwatch, AcrossTheThirtyTwoBitWrap) {
  const std::uint64_t start = 400ULL * (1ULL << 32) + 0x7fffffffULL;
  clockseam::script({at(start, 0), at(start + 5, 0)});
  resetTime();
  EXPECT_EQ(getTime(), 5);
}

TEST_F(Stopwatch, AcrossTheUnsignedWrap) {
  const std::uint64_t start = 401ULL * (1ULL << 32) - 3;
  clockseam::script({at(start, 0), at(start + 7, 0)});
  resetTime();
  EXPECT_EQ(getTime(), 7);
}

TEST_F(Stopwatch, ReadsAlwaysMeasureFromTheLastStart) {
  clockseam::script({at(kNow, 0), at(kNow + 10, 0), at(kNow + 25, 0),
                     at(kNow + 1000, 0), at(kNow + 1003, 0)});
  resetTime();
  EXPECT_EQ(getTime(), 10);
  EXPECT_EQ(getTime(), 25);
  resetTime();
  EXPECT_EQ(getTime(), 3);
}

TEST_F(Stopwatch, ClockSetBackGivesANegativeTime) {
  clockseam::script({at(kNow, 0), at(kNow - 1500, 0)});
  resetTime();
  EXPECT_EQ(getTime(), -1500);
}

// Before any start the stopwatch measures from 0, so it returns the reading
// itself. Checked in a child forked before any other test has started the
// stopwatch (death tests run first), without the re-execution of the
// threadsafe style, which an emulator running a cross build cannot follow.
TEST(StopwatchDeathTest, BeforeAnyStartReturnsTheReading) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Low 32 bits of 400 * 2^32 + 123456 ms.
  const std::uint64_t ms = 400ULL * (1ULL << 32) + 123456;
  EXPECT_EXIT(
      {
        clockseam::script({at(ms, 0)});
        std::exit(getTime() == 123456 ? 0 : 1);  // NOLINT: child process
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
