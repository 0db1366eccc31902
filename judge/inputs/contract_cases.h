// The cases of the contract, and the sentence that explains a wrong answer.
// They reach the places where routines go wrong: every n from 0 to 64, a
// solution at mask 1, at 2^n - 1 and on both sides of the boundaries between
// eighths, several solutions in different eighths, none, sums that a
// 32-bit total gets wrong, and an n below 0 or above 64. Every case ends
// quickly however a routine cuts its masks, but the sanitizers' own, which
// give the workers 2^20 masks each so that whatever a scan does every 2^20
// masks is reached.
#ifndef JUDGE_CONTRACT_CASES_H
#define JUDGE_CONTRACT_CASES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"

namespace contract {

struct Case {
  judge::Text name;                  // shown in every report about the case
  std::vector<std::int32_t> values;  // what a holds
  std::optional<std::int32_t> n{};   // buscar's n, when it is not the number
                                     // of values: below 0 (no values), or
                                     // above 64 (the first 64 of them)
};

// buscar's n for the case.
std::int32_t count(const Case& c);

// The answer that buscar must give: the reference search's, 0 for n = 0.
std::uint64_t firstSolution(const Case& c);

const std::vector<Case>& answerCases();
const std::vector<Case>& threadCases();
const std::vector<Case>& failedStartCases();
const std::vector<Case>& sanitizedCases();

// The values of the coverage probes, and how many there are.
constexpr int kCoverageN = 23;
constexpr int kCoverageProbes = 8;

// The coverage probes drawn with seed: kCoverageProbes cases of kCoverageN
// values, each with its only solution at one mask drawn at random from its
// own eighth of the masks 1 .. 2^n - 1 (one in each worker's range), in
// order, so that a scan that skips any stretch of a quarter of the masks
// or more misses one of them whatever the seed, an eighth at least three
// times in four. Each costs a scan of 2^23 masks, so there are no more.
// Set mask[k] to probe k's solution.
std::vector<Case> coverageCases(std::uint64_t seed,
                                std::uint64_t (&mask)[kCoverageProbes]);

// A case of 16 values, all 0, named for how its workers are paced (how):
// every mask is a solution, so that each worker finds one at the first
// mask of its range, at once, whatever the split, and the answer is 1.
Case everyMask(const judge::Text& how);

// A case of n = 16 values whose only solution lies in the middle of the
// range of worker i (0 <= i < 8), whatever rounding a split of the masks
// into eighths uses; mask is set to that solution.
Case inRangeOf(int i, std::uint64_t& mask);

// Values of n whose only zero-sum subset is mask (0 < mask < 2^n, n <= 30).
std::vector<std::int32_t> onlySolution(int n, std::uint64_t mask);

// The masks that the search for lost masks tries at n values: every mask for
// n <= 8, else the first and last few of each eighth and their neighbours.
std::vector<std::uint64_t> probeMasks(int n);

// The subset sum of mask over the case's values, in 64 bits.
std::int64_t subsetSum(const Case& c, std::uint64_t mask);

}  // namespace contract

#endif
