// The cases of the contract, and the sentence that explains a wrong answer.
// They reach the places where routines go wrong: every n from 0 to 64, a
// solution at mask 1, at 2^n - 1 and on both sides of the boundaries between
// eighths, several solutions in different eighths, none, and sums that a
// 32-bit total gets wrong. Every case ends quickly however a routine cuts
// its masks.
#ifndef TESTS_CONTRACT_CASES_H
#define TESTS_CONTRACT_CASES_H

#include <cstdint>
#include <string>
#include <vector>

namespace contract {

struct Case {
  std::string name;                  // shown in every report about the case
  std::vector<std::int32_t> values;  // n is their number
};

std::int32_t count(const Case& c);

// The answer that buscar must give: the reference search's, 0 for n = 0.
std::uint64_t firstSolution(const Case& c);

const std::vector<Case>& answerCases();
const std::vector<Case>& threadCases();
const std::vector<Case>& failedStartCases();

// Why got is not the answer want, and where to look, as one sentence.
std::string wrongAnswer(const Case& c, std::uint64_t got, std::uint64_t want);

}  // namespace contract

#endif
