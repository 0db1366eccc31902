// The judge's draws from a seed: the first ones of a seed pinned, so that
// any change to them (which changes every case and value a printed seed
// replays) fails here; the edges of every bound; and no bias where a
// careless modulo would have one.
#include "draws.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

TEST(Draws, TheEngineIsTheOneTheStandardFixes) {
  // The standard's own check: the 10000th value of a default-seeded engine.
  std::mt19937_64 random;
  random.discard(9999);
  EXPECT_EQ(random(), 9981545732273789042ULL);
}

TEST(Draws, TheFirstDrawsOfASeedArePinned) {
  std::mt19937_64 random(12345);
  std::array<std::uint64_t, 8> below{};
  for (std::uint64_t& value : below) {
    value = judge::below(random, 1000);
  }
  EXPECT_EQ(below, (std::array<std::uint64_t, 8>{346, 521, 285, 954, 996, 45,
                                                 608, 236}));
  random.seed(12345);
  std::array<std::int64_t, 8> between{};
  for (std::int64_t& value : between) {
    value = judge::between(random, kMin32, kMax32);
  }
  EXPECT_EQ(between, (std::array<std::int64_t, 8>{
                         1646398650, -1593884551, 1867843837, -809646814,
                         1457195428, 258753477, 1787149880, 1744251692}));
  random.seed(12345);
  std::array<bool, 8> chance{};
  for (bool& value : chance) {
    value = judge::chance(random, 0.3);
  }
  EXPECT_EQ(chance, (std::array<bool, 8>{false, false, false, false, false,
                                         true, true, false}));
}

// How many raw values a draw took from random, as seen on a copy.
int rawTaken(const std::mt19937_64& before, const std::mt19937_64& after) {
  std::mt19937_64 copy = before;
  for (int n = 0; n < 100; ++n) {
    if (copy == after) {
      return n;
    }
    copy();
  }
  return -1;
}

struct Span {
  const char* what;
  std::int64_t lo;
  std::int64_t hi;
  int raw;  // the raw values one draw takes, -1 for one or more
};

TEST(Draws, EveryBoundIsKeptWithoutOverflow) {
  const Span spans[] = {
      {"one value", 7, 7, 0},
      {"hi below lo", 5, -5, 0},
      {"hi below lo, the extremes", kMax64, kMin64, 0},
      {"the lowest value alone", kMin64, kMin64, 0},
      {"two values", 0, 1, -1},
      {"the lowest two", kMin64, kMin64 + 1, -1},
      {"the highest two", kMax64 - 1, kMax64, -1},
      {"32 bits", kMin32, kMax32, -1},
      {"all but the highest", kMin64, kMax64 - 1, -1},
      {"all", kMin64, kMax64, 1},
  };
  for (const Span& s : spans) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 200; ++i) {
      const std::mt19937_64 before = random;
      const std::int64_t x = judge::between(random, s.lo, s.hi);
      const int raw = rawTaken(before, random);
      EXPECT_TRUE(s.hi < s.lo ? x == s.lo : x >= s.lo && x <= s.hi)
          << s.what << ": " << x;
      EXPECT_TRUE(s.raw < 0 ? raw >= 1 : raw == s.raw) << s.what;
    }
  }
  // The whole range is the lowest value plus a raw one, as every narrower
  // range is its lo plus a draw below its width.
  std::mt19937_64 random(5);
  std::mt19937_64 copy(5);
  for (int i = 0; i < 8; ++i) {
    const std::int64_t x = judge::between(random, kMin64, kMax64);
    EXPECT_EQ(
        static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(kMin64),
        copy());
  }
}

TEST(Draws, BelowZeroOrOneIsZeroAndTheHighestBoundsStayBelow) {
  std::mt19937_64 random(3);
  const std::mt19937_64 untouched = random;
  EXPECT_EQ(judge::below(random, 0), 0U);
  EXPECT_EQ(judge::below(random, 1), 0U);
  EXPECT_TRUE(random == untouched);
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  for (const std::uint64_t bound : {std::uint64_t{2}, top, top / 2 + 2}) {
    for (int i = 0; i < 200; ++i) {
      EXPECT_LT(judge::below(random, bound), bound);
    }
  }
}

TEST(Draws, NoBiasWhereAModuloAloneWouldHaveOne) {
  // 2^64 mod (3 * 2^62) is 2^62: a modulo alone would land in the lowest
  // 2^62 values half the time instead of a third.
  const std::uint64_t bound = std::uint64_t{3} << 62;
  std::mt19937_64 random(11);
  int low = 0;
  for (int i = 0; i < 3000; ++i) {
    low += judge::below(random, bound) < (std::uint64_t{1} << 62) ? 1 : 0;
  }
  EXPECT_NEAR(low, 1000, 120);
  int heads = 0;
  for (int i = 0; i < 10000; ++i) {
    heads += judge::chance(random, 0.3) ? 1 : 0;
  }
  EXPECT_NEAR(heads, 3000, 200);
}

TEST(Draws, AChanceTakesOneRawValueAndHoldsToItsEdges) {
  struct Edge {
    double p;
    int heads;  // of 1000
  };
  const Edge edges[] = {{0, 0},    {-1, 0},  {1, 1000},
                        {2, 1000}, {NAN, 0}, {INFINITY, 1000}};
  for (const Edge& e : edges) {
    std::mt19937_64 random(8);
    int heads = 0;
    for (int i = 0; i < 1000; ++i) {
      const std::mt19937_64 before = random;
      heads += judge::chance(random, e.p) ? 1 : 0;
      ASSERT_EQ(rawTaken(before, random), 1) << e.p;
    }
    EXPECT_EQ(heads, e.heads) << e.p;
  }
}

}  // namespace
