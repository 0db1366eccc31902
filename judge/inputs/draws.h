// The judge's draws from a seed, in the project's own few lines over
// mt19937_64's raw output, which the C++ standard fixes to the bit: the
// standard's distributions are each library's to write, so that a seed
// replayed under another library would draw other cases and values.
#ifndef JUDGE_DRAWS_H
#define JUDGE_DRAWS_H

#include <cstdint>
#include <random>

namespace judge {

// A value from 0 to bound - 1, each as likely: a raw draw is kept only
// below the largest multiple of bound, and taken modulo bound. A bound of
// 0 or 1 gives 0 and draws nothing.
std::uint64_t below(std::mt19937_64& random, std::uint64_t bound);

// A value from lo to hi, both included, each as likely: lo plus a draw
// below the range's width, or plus one raw draw for the whole range of 64
// bits. A hi below lo gives lo and draws nothing.
std::int64_t between(std::mt19937_64& random, std::int64_t lo, std::int64_t hi);

// True with probability p, from one raw draw's top 53 bits (a fraction of
// 2^53, which a double holds exactly): never for p <= 0 (or not a number),
// always for p >= 1.
bool chance(std::mt19937_64& random, double p);

}  // namespace judge

#endif
