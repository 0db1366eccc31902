#include "contract_cases.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "draws.h"
#include "harness.h"

namespace contract {

namespace {

constexpr std::int32_t kMax = 2147483647;
constexpr std::int32_t kMin = -kMax - 1;

// 1, 2, 4, ...: no subset sums to 0.
std::vector<std::int32_t> powersOfTwo(int n) {
  std::vector<std::int32_t> v;
  v.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    v.push_back(std::int32_t{1} << k);
  }
  return v;
}

// The low values, then zeros up to n values. A mask whose low bits are all
// clear selects zeros only, so every run of 2^low.size() masks holds a
// solution: however a routine cuts the masks, each worker ends soon.
std::vector<std::int32_t> thenZeros(const std::vector<std::int32_t>& low,
                                    int n) {
  std::vector<std::int32_t> v(static_cast<std::size_t>(n), 0);
  for (std::size_t k = 0; k < low.size() && k < v.size(); ++k) {
    v[k] = low[k];
  }
  return v;
}

std::string hex(std::uint64_t mask) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(mask));
  return text;
}

void addOnly(std::vector<Case>& cases, int n, std::uint64_t mask,
             const judge::Text& where) {
  const std::string values = std::to_string(n);
  cases.push_back(
      {judge::textOf(judge::Sentence::kCaseOnlyMask,
                     {judge::plain(hex(mask)), where, judge::plain(values)}),
       onlySolution(n, mask)});
}

// The clauses for n outside 0 .. 64: below 0 it is taken as 0 (no values,
// answer 0), above 64 only the first 64 values can be selected, so that buscar
// is given those and the answer is that of the 64.
void addOutOfRange(std::vector<Case>& cases) {
  for (const std::int32_t n : {-1, -64, kMin}) {
    cases.push_back({judge::textOf(judge::Sentence::kCaseNegativeN), {}, n});
  }
  const std::vector<std::int32_t> first16 = thenZeros({1, 2, 4, 8}, 64);
  for (const std::int32_t n : {65, 100, 128, kMax}) {
    cases.push_back({judge::textOf(judge::Sentence::kCaseAbove64), first16, n});
  }
  cases.push_back({judge::textOf(judge::Sentence::kCaseAbove64Extreme),
                   thenZeros({kMax, kMax, 2, kMin, 1}, 64), 65});
}

std::vector<Case> makeAnswerCases() {
  std::vector<Case> cases = {
      {judge::textOf(judge::Sentence::kCaseNoValues), {}},
      {judge::textOf(judge::Sentence::kCaseSingleZero), {0}},
      {judge::textOf(judge::Sentence::kCaseSingleValue), {4}},
      {judge::textOf(judge::Sentence::kCaseTwoZeros), {0, 0}},
      {judge::textOf(judge::Sentence::kCasePair), {5, -5}},
      {judge::textOf(judge::Sentence::kCaseSecondZero), {3, 0}},
      {judge::textOf(judge::Sentence::kCaseWholeThree), {1, 2, -3}},
      {judge::textOf(judge::Sentence::kCaseExample), {-7, -3, -2, 5, 8}},
      {judge::textOf(judge::Sentence::kCaseFourEighths), {1, -1, 2, -2, 3}},
      {judge::textOf(judge::Sentence::kCaseSmallestMask), {5, -5, 0}},
      {judge::textOf(judge::Sentence::kCaseBeyond32Bits), {kMax, kMax, 2}},
      {judge::textOf(judge::Sentence::kCaseExtremeValues), {kMin, kMax, 1}},
      {judge::textOf(judge::Sentence::kCaseWrap32), {kMin, kMin, 3, -3}},
  };
  // 2^k for k < 10, then -700 and -300: solutions at 1024 + 700 (the fourth
  // eighth), 2048 + 300 (the fifth) and 3072 + 1000 (the last).
  std::vector<std::int32_t> several = powersOfTwo(12);
  several[10] = -700;
  several[11] = -300;
  cases.push_back({judge::textOf(judge::Sentence::kCaseThreeEighths), several});
  cases.push_back(
      {judge::textOf(judge::Sentence::kCaseNoSolution12), powersOfTwo(12)});
  for (int n : {4, 5, 8, 13, 20}) {
    addOnly(cases, n, (std::uint64_t{1} << n) - 1,
            judge::textOf(judge::Sentence::kWhereLastCandidate));
  }
  addOnly(cases, 12, 1, judge::textOf(judge::Sentence::kWhereFirstCandidate));
  // Every mask in turn, so that any split of these candidates is crossed.
  for (int n = 3; n <= 8; ++n) {
    for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
      addOnly(cases, n, mask, judge::textOf(judge::Sentence::kWhereEveryMask));
    }
  }
  // Around the boundaries between eighths of 2^16 - 1 candidates, wide
  // enough for a split that gives the remainder to the last worker too.
  for (std::uint64_t eighth = 1; eighth < 8; ++eighth) {
    const std::uint64_t boundary = eighth << 13;
    for (std::uint64_t mask = boundary - 8; mask <= boundary + 2; ++mask) {
      addOnly(cases, 16, mask,
              judge::textOf(judge::Sentence::kWhereNearEighth,
                            {judge::plain(std::to_string(eighth))}));
    }
  }
  for (int n = 0; n <= 64; ++n) {
    cases.push_back({judge::textOf(judge::Sentence::kCaseFirstSolution16,
                                   {judge::plain(std::to_string(n))}),
                     thenZeros({1, 2, 4, 8}, n)});
  }
  cases.push_back({judge::textOf(judge::Sentence::kCaseExtremeAmong64),
                   thenZeros({kMax, kMax, 2, kMin, 1}, 64)});
  addOutOfRange(cases);
  return cases;
}

}  // namespace

std::int32_t count(const Case& c) {
  return c.n.value_or(static_cast<std::int32_t>(c.values.size()));
}

std::uint64_t firstSolution(const Case& c) {
  return buscarSeq(c.values.data(), count(c));
}

const std::vector<Case>& answerCases() {
  static const std::vector<Case> cases = makeAnswerCases();
  return cases;
}

const std::vector<Case>& threadCases() {
  static const std::vector<Case> cases = {
      {judge::textOf(judge::Sentence::kCaseNoValues), {}},
      {judge::textOf(judge::Sentence::kCaseSingleZero), {0}},
      {judge::textOf(judge::Sentence::kCaseExample), {-7, -3, -2, 5, 8}},
      {judge::textOf(judge::Sentence::kCaseNoSolution12), powersOfTwo(12)},
      {judge::textOf(judge::Sentence::kCase64Values),
       thenZeros({1, 2, 4, 8}, 64)},
      {judge::textOf(judge::Sentence::kCaseNegativeN), {}, -1},
      {judge::textOf(judge::Sentence::kCaseAbove64),
       thenZeros({1, 2, 4, 8}, 64), 100},
  };
  return cases;
}

const std::vector<Case>& failedStartCases() {
  static const std::vector<Case> cases = {
      {judge::textOf(judge::Sentence::kCaseNoValues), {}},
      {judge::textOf(judge::Sentence::kCaseExample), {-7, -3, -2, 5, 8}},
      {judge::textOf(judge::Sentence::kCaseFourEighths), {1, -1, 2, -2, 3}},
      {judge::textOf(judge::Sentence::kCaseOnlyLast12), onlySolution(12, 4095)},
      {judge::textOf(judge::Sentence::kCaseNoSolution12), powersOfTwo(12)},
  };
  return cases;
}

std::vector<Case> coverageCases(std::uint64_t seed,
                                std::uint64_t (&mask)[kCoverageProbes]) {
  // Drawn apart from the timed part's values, which the same seed draws.
  std::mt19937_64 random(seed ^ 0x636f766572616765ULL);  // "coverage"
  const std::uint64_t last = (std::uint64_t{1} << kCoverageN) - 1;
  const std::uint64_t width = (last + 1) / kCoverageProbes;
  std::vector<Case> cases;
  for (int k = 0; k < kCoverageProbes; ++k) {
    const std::uint64_t from =
        k == 0 ? 1 : width * static_cast<std::uint64_t>(k);
    const std::uint64_t to = width * static_cast<std::uint64_t>(k + 1) - 1;
    mask[k] = from + judge::below(random, to - from + 1);
    cases.push_back({judge::textOf(judge::Sentence::kCaseDrawnMask,
                                   {judge::plain(hex(mask[k])),
                                    judge::plain(std::to_string(kCoverageN))}),
                     onlySolution(kCoverageN, mask[k])});
  }
  return cases;
}

const std::vector<Case>& sanitizedCases() {
  // 2^23 - 1 candidates: 2^20 masks for every worker but one, which gets one
  // less whatever the rounding. At mask 1 the first worker is done at once,
  // and writes whatever tells the others so, while they scan on to their
  // 2^20th mask. One such call takes seconds under a sanitizer, so there is
  // only one; at 24 values ThreadSanitizer's own runtime fails under load.
  static const std::vector<Case> cases = {
      {judge::textOf(judge::Sentence::kCaseFirst23), onlySolution(23, 1)},
  };
  return cases;
}

Case everyMask(const judge::Text& how) {
  return {judge::textOf(judge::Sentence::kCaseEveryZero, {how}),
          std::vector<std::int32_t>(16, 0)};
}

Case inRangeOf(int i, std::uint64_t& mask) {
  constexpr int kN = 16;
  const std::uint64_t eighth = std::uint64_t{1} << (kN - 3);
  mask = static_cast<std::uint64_t>(i) * eighth + eighth / 2;
  return {
      judge::textOf(judge::Sentence::kCaseInRange,
                    {judge::plain(hex(mask)), judge::plain(std::to_string(i))}),
      onlySolution(kN, mask)};
}

std::vector<std::int32_t> onlySolution(int n, std::uint64_t mask) {
  // a[k] = 2^k, but for the highest bit h of mask, which is minus the other
  // values that mask selects. Any subset that sums to 0 must hold a[h], and
  // the rest must add up to the bits of mask below h, which only those bits
  // do.
  int h = 63;
  while (h > 0 && ((mask >> h) & 1) == 0) {
    --h;
  }
  std::vector<std::int32_t> v = powersOfTwo(n);
  v[static_cast<std::size_t>(h)] =
      -static_cast<std::int32_t>(mask - (std::uint64_t{1} << h));
  return v;
}

std::vector<std::uint64_t> probeMasks(int n) {
  const std::uint64_t last = (std::uint64_t{1} << n) - 1;
  std::vector<std::uint64_t> masks;
  if (n <= 8) {
    for (std::uint64_t m = 1; m <= last; ++m) {
      masks.push_back(m);
    }
    return masks;
  }
  const std::uint64_t eighth = std::uint64_t{1} << (n - 3);
  for (std::uint64_t e = 0; e < 8; ++e) {
    const std::uint64_t from = e * eighth;
    for (std::uint64_t d = 0; d <= 2; ++d) {
      for (std::uint64_t m :
           {from + 1 + d, from + eighth - d, from + eighth + 1 + d}) {
        if (m >= 1 && m <= last &&
            std::find(masks.begin(), masks.end(), m) == masks.end()) {
          masks.push_back(m);
        }
      }
    }
    masks.push_back(from + eighth / 2);
  }
  std::sort(masks.begin(), masks.end());
  masks.erase(std::unique(masks.begin(), masks.end()), masks.end());
  while (!masks.empty() && masks.back() > last) {
    masks.pop_back();
  }
  return masks;
}

std::int64_t subsetSum(const Case& c, std::uint64_t mask) {
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < c.values.size() && k < 64; ++k) {
    if (((mask >> k) & 1) != 0) {
      sum += c.values[k];
    }
  }
  return sum;
}

}  // namespace contract
