#include "contract_cases.h"

#include <cstdio>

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

// Values whose only zero-sum subset is mask (mask > 0, n <= 30): a[k] = 2^k,
// but for the highest bit h of mask, which is minus the other values that mask
// selects. Any subset that sums to 0 must hold a[h], and the rest must add up
// to the bits of mask below h, which only those bits do.
std::vector<std::int32_t> onlySolution(int n, std::uint64_t mask) {
  int h = 63;
  while (((mask >> h) & 1) == 0) {
    --h;
  }
  std::vector<std::int32_t> v = powersOfTwo(n);
  v[static_cast<std::size_t>(h)] =
      -static_cast<std::int32_t>(mask - (std::uint64_t{1} << h));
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
             const std::string& where) {
  cases.push_back({"only mask " + hex(mask) + ", " + where + ", " +
                       std::to_string(n) + " values",
                   onlySolution(n, mask)});
}

std::vector<Case> makeAnswerCases() {
  std::vector<Case> cases = {
      {"no values", {}},
      {"a single 0", {0}},
      {"a single value, no solution", {4}},
      {"two zeros", {0, 0}},
      {"a pair", {5, -5}},
      {"the second value is 0", {3, 0}},
      {"the whole set of three", {1, 2, -3}},
      {"the example", {-7, -3, -2, 5, 8}},
      {"solutions in four eighths", {1, -1, 2, -2, 3}},
      {"smallest mask, not fewest values", {5, -5, 0}},
      {"sums beyond 32 bits", {kMax, kMax, 2}},
      {"the extreme values", {kMin, kMax, 1}},
      {"32-bit sums wrap to 0", {kMin, kMin, 3, -3}},
  };
  // 2^k for k < 10, then -700 and -300: solutions at 1024 + 700 (the fourth
  // eighth), 2048 + 300 (the fifth) and 3072 + 1000 (the last).
  std::vector<std::int32_t> several = powersOfTwo(12);
  several[10] = -700;
  several[11] = -300;
  cases.push_back(
      {"solutions in three eighths, the first in the fourth", several});
  cases.push_back({"no solution, 12 values", powersOfTwo(12)});
  for (int n : {4, 5, 8, 13, 20}) {
    addOnly(cases, n, (std::uint64_t{1} << n) - 1, "the last candidate");
  }
  addOnly(cases, 12, 1, "the first candidate");
  // Every mask in turn, so that any split of these candidates is crossed.
  for (int n = 3; n <= 8; ++n) {
    for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
      addOnly(cases, n, mask, "every mask in turn");
    }
  }
  // Around the boundaries between eighths of 2^16 - 1 candidates, wide
  // enough for a split that gives the remainder to the last worker too.
  for (std::uint64_t eighth = 1; eighth < 8; ++eighth) {
    const std::uint64_t boundary = eighth << 13;
    for (std::uint64_t mask = boundary - 8; mask <= boundary + 2; ++mask) {
      addOnly(cases, 16, mask,
              "near the end of eighth " + std::to_string(eighth));
    }
  }
  for (int n = 0; n <= 64; ++n) {
    cases.push_back({std::to_string(n) + " values, the first solution 16",
                     thenZeros({1, 2, 4, 8}, n)});
  }
  cases.push_back(
      {"extreme values among 64", thenZeros({kMax, kMax, 2, kMin, 1}, 64)});
  return cases;
}

}  // namespace

std::int32_t count(const Case& c) {
  return static_cast<std::int32_t>(c.values.size());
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
      {"no values", {}},
      {"a single 0", {0}},
      {"the example", {-7, -3, -2, 5, 8}},
      {"no solution, 12 values", powersOfTwo(12)},
      {"64 values", thenZeros({1, 2, 4, 8}, 64)},
  };
  return cases;
}

const std::vector<Case>& failedStartCases() {
  static const std::vector<Case> cases = {
      {"no values", {}},
      {"the example", {-7, -3, -2, 5, 8}},
      {"solutions in four eighths", {1, -1, 2, -2, 3}},
      {"only the last candidate, 12 values", onlySolution(12, 4095)},
      {"no solution, 12 values", powersOfTwo(12)},
  };
  return cases;
}

std::string wrongAnswer(const Case& c, std::uint64_t got, std::uint64_t want) {
  const std::string told =
      "buscar returned " + std::to_string(got) +
      " where the first zero-sum subset is " +
      (want == 0 ? "none (answer 0)" : "mask " + std::to_string(want)) + ": ";
  if (got == 0) {
    return told +
           "a solution was lost; check that the ranges together hold every "
           "mask from 1 to 2^n - 1, and that each worker's answer is read "
           "only after that worker has been joined.";
  }
  const std::size_t n = c.values.size();
  if (n < 64 && (got >> n) != 0) {
    return told +
           "that mask has bits set at n or above, which select no "
           "value; the last range must end at 2^n - 1.";
  }
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < n && k < 64; ++k) {
    if (((got >> k) & 1) != 0) {
      sum += c.values[k];
    }
  }
  if (sum == 0) {
    return told +
           "that is a later solution; of the eight answers, keep the "
           "smallest one that is not 0.";
  }
  if (static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum)) == 0) {
    return told + "that subset sums to " + std::to_string(sum) +
           ", which is 0 only in its low 32 bits; add the values in 64 bits.";
  }
  return told + "that subset sums to " + std::to_string(sum) +
         ", not 0; check how the sum of a mask is computed.";
}

}  // namespace contract
