// Tests of the reference search and of the display of a subset.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"

namespace {

// The largest 32-bit value; the smallest is written -kMax - 1 below, because negating 2147483648
// would not fit in 32 bits.
constexpr std::int32_t kMax = 2147483647;

// n is kept apart from values because some rows pass an n that differs from their number, such as
// 0 or -1 with one value present.
struct SeqCase {
  const char* name;
  std::vector<std::int32_t> values;
  std::int32_t n;
  std::uint64_t expected;
};

// Values whose only zero-sum subset is all of them: 1, 2, 4, ... and minus
// their total, so the answer is the bound itself and the scan must reach it.
std::vector<std::int32_t> onlyTheWholeSet(int n) {
  // For n = 4 this gives 1, 2, 4, -7, whose only solution is mask 15. n may go up to 32, where the
  // total is 2^31 - 1; one more would overflow it.
  std::vector<std::int32_t> v;
  std::int32_t total = 0;
  for (int k = 0; k + 1 < n; ++k) {
    v.push_back(std::int32_t{1} << k);
    total += v.back();
  }
  v.push_back(-total);
  return v;
}

TEST(BuscarSeq, Table) {
  // The leading zero makes mask 1 the expected answer, so the rows with a large n need no scan of
  // 2^31 masks or more.
  std::vector<std::int32_t> zeroFirst(64, 7);
  zeroFirst[0] = 0;
  // Bit k of a mask selects values[k]: 14 is binary 1110 and picks -3, -2 and 5. For {5, -5, 0}
  // the answer is 3, not 4, although 4 selects the zero alone. The three values of "64-bit sums"
  // add up to 2^32, which a 32-bit sum would wrap to 0 and wrongly report as mask 7.
  const SeqCase cases[] = {
      {"example", {-7, -3, -2, 5, 8}, 5, 14},
      {"smallest mask, not fewest values", {5, -5, 0}, 3, 3},
      {"zero first", {0, 3, 4}, 3, 1},
      {"n1 zero", {0}, 1, 1},
      {"n1 nonzero", {4}, 1, 0},
      {"64-bit sums", {kMax, kMax, 2}, 3, 0},
      {"extremes", {-kMax - 1, kMax, 1}, 3, 7},
      {"no solution", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}, 10, 0},
      {"only the last mask", onlyTheWholeSet(20), 20, (1U << 20) - 1},
      {"n0", {1}, 0, 0},
      {"negative n", {0}, -1, 0},
      {"n31", zeroFirst, 31, 1},
      {"n64", zeroFirst, 64, 1},
      {"n above 64", std::vector<std::int32_t>(70, 0), 70, 1},
  };
  for (const SeqCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t got = 0;
    const Captured io =
        captureOutput([&] { got = buscarSeq(c.values.data(), c.n); });
    // The search must also be silent: whatever it printed would show up in one of the two captured
    // streams.
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(io.out, "");
    EXPECT_EQ(io.err, "");
  }
}

struct ShowCase {
  const char* name;
  std::vector<std::int32_t> values;
  std::uint64_t mask;
  std::int32_t n;
  std::string out;
  std::string err;
};

TEST(Mostrar, Table) {
  const std::vector<std::int32_t> example = {-7, -3, -2, 5, 8};
  // Mask 15 adds -7 to the solution 14, hence the warning's total of -7. Mask 32 has only bit 5,
  // the first one beyond n = 5, so no value is shown, yet it is not mask 0 and gets an empty line
  // instead of the message.
  const ShowCase cases[] = {
      {"solution", example, 14, 5, "-3 -2 5 \n", ""},
      {"not a solution", example, 15, 5, "-7 -3 -2 5 \n",
       "El subconjunto suma -7, no 0\n"},
      {"mask 0", example, 0, 5, "subconjunto no existe\n", ""},
      {"mask 0, n 0", example, 0, 0, "subconjunto no existe\n", ""},
      {"mask beyond n", example, 32, 5, "\n", ""},
      {"bits beyond n ignored", example, 14 | (1ULL << 63), 5, "-3 -2 5 \n",
       ""},
      {"negative n", example, 3, -1, "\n", ""},
      {"64-bit total",
       {kMax, kMax, 2},
       7,
       3,
       "2147483647 2147483647 2 \n",
       "El subconjunto suma 4294967296, no 0\n"},
      {"extremes",
       {-kMax - 1, kMax},
       3,
       2,
       "-2147483648 2147483647 \n",
       "El subconjunto suma -1, no 0\n"},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Captured io =
        captureOutput([&] { mostrar(c.values.data(), c.mask, c.n); });
    EXPECT_EQ(io.out, c.out);
    EXPECT_EQ(io.err, c.err);
  }
}

// Above 64 values only bits 0..63 exist: all-ones shows 64 values, no more.
TEST(Mostrar, AtMostSixtyFourValues) {
  const std::vector<std::int32_t> ones(70, 1);
  const Captured io =
      captureOutput([&] { mostrar(ones.data(), ~std::uint64_t{0}, 70); });
  std::string expected;
  for (int k = 0; k < 64; ++k) {
    expected += "1 ";
  }
  EXPECT_EQ(io.out, expected + "\n");
  EXPECT_EQ(io.err, "El subconjunto suma 64, no 0\n");
}

// The warning comes after the values and before the newline that ends them.
TEST(Mostrar, WarningSitsBetweenValuesAndNewline) {
  // The table above captures the two streams apart and cannot see their relative order. Of the two
  // final newlines, the first ends the warning and the second the line of values.
  const std::int32_t values[] = {-7, -3, -2, 5, 8};
  EXPECT_EQ(captureInterleaved([&] { mostrar(values, 15, 5); }),
            "-7 -3 -2 5 El subconjunto suma -7, no 0\n\n");
}

}  // namespace
