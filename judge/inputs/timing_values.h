// Values for the timed calls. Each call gets values of its own, drawn from
// the printed seed, so that nothing a routine remembers from an earlier call
// (in its memory, in a file, anywhere) tells it a later call's answer: it
// has to scan, as it would on values that it has never seen.
#ifndef JUDGE_TIMING_VALUES_H
#define JUDGE_TIMING_VALUES_H

#include <cstdint>
#include <random>
#include <vector>

namespace judge {

// At most this many values: both halves' sums fit in memory at once.
constexpr int kMaxFreeValues = 32;

// Whether some non-empty subset of v sums to exactly 0 (in 64 bits). It
// meets in the middle, 2^(n/2) sums a side, so that a draw of 26 values is
// confirmed in a millisecond where a scan takes seconds. v.size() must be at
// most kMaxFreeValues.
bool hasZeroSubset(const std::vector<std::int32_t>& v);

// n values from -span .. span, none of them 0, no subset of which sums to 0;
// drawn from random, so that the same seed draws the same values. n must be
// at most kMaxFreeValues, and span large enough that such values are common.
std::vector<std::int32_t> drawFree(std::mt19937_64& random, int n,
                                   std::int32_t span);

}  // namespace judge

#endif
