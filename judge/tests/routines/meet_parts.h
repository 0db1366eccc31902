// The meet-in-the-middle search that the judge's test routines of a
// search without a scan share: the sums of the lower half of the values
// sorted once, and each worker walking its share of the upper half's
// subsets in order, looking for the lower half that cancels each one. Its
// answers are right; its work grows as the square root of the masks'. A
// routine includes this file ("meet_parts.h", next to it) and says what
// the calling thread does when a start fails. Everything here is in an
// unnamed namespace and inline, as in plain_parts.h.
#ifndef JUDGE_TESTS_ROUTINES_MEET_PARTS_H_
#define JUDGE_TESTS_ROUTINES_MEET_PARTS_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "plain_parts.h"

namespace {

struct Low {
  std::int64_t sum;
  std::uint64_t mask;
  bool operator<(const Low& o) const {
    return sum != o.sum ? sum < o.sum : mask < o.mask;
  }
};

// The lower half's subsets, sorted, and the split of the bits.
struct Halves {
  std::vector<Low> low;
  int lowBits;
};

const Halves* halves = nullptr;  // set before the workers start

// The sum of the values that mask selects, from bit `from` on.
inline std::int64_t sumOf(const std::int32_t* a, int from, std::uint64_t mask) {
  std::int64_t sum = 0;
  for (int k = 0; mask != 0; ++k, mask >>= 1) {
    if (mask & 1) sum += a[from + k];
  }
  return sum;
}

// The smallest mask whose upper half lies in lo .. end - 1 and whose values
// sum to 0; 0 when none does.
inline std::uint64_t meet(const std::int32_t* a, const Halves& h,
                          std::uint64_t lo, std::uint64_t end) {
  for (std::uint64_t up = lo; up < end; ++up) {
    const Low want{-sumOf(a, h.lowBits, up), up == 0 ? 1U : 0U};
    const auto at = std::lower_bound(h.low.begin(), h.low.end(), want);
    if (at != h.low.end() && at->sum == want.sum) {
      return (up << h.lowBits) | at->mask;
    }
  }
  return 0;
}

inline void* meetWork(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = meet(j->a, *halves, j->lo, j->hi);
  return nullptr;
}

// buscar's search of the n values a: the workers meet in the middle; when a
// start fails, the calling thread scans every mask with the plain loop if
// plainFallback is set, and meets in the middle too if not.
inline std::uint64_t meetSearch(const std::int32_t a[], std::int32_t n,
                                bool plainFallback) {
  const int count = valueCount(n);
  if (count > 40) return plainSearch(a, count, work);
  Halves h{{}, count / 2};
  for (std::uint64_t m = 0; m < (std::uint64_t{1} << h.lowBits); ++m) {
    h.low.push_back({sumOf(a, 0, m), m});
  }
  std::sort(h.low.begin(), h.low.end());
  halves = &h;
  const std::uint64_t ups = std::uint64_t{1} << (count - h.lowBits);
  Job jobs[8];  // each one's upper halves lo .. hi - 1
  std::uint64_t lo = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t end = i == 7 ? ups : lo + ups / 8;
    jobs[i] = Job{a, count, lo, end, 0};
    lo = end;
  }
  if (!runAll(jobs, meetWork)) {
    return plainFallback ? scan(a, count, 1, lastMask(count))
                         : meet(a, h, 0, ups);
  }
  return smallestFound(jobs);
}

}  // namespace

#endif  // JUDGE_TESTS_ROUTINES_MEET_PARTS_H_
