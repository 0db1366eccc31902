// Right, and faster than the plain loop: a mask's sum takes every value
// masked by its bit, with no branch to mispredict, in the workers and in the
// calling thread alike. Its speedups count against its own scan.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The first mask in lo .. hi whose values sum to 0; 0 when none does.
std::uint64_t branchless(const std::int32_t* a, int n, std::uint64_t lo,
                         std::uint64_t hi) {
  for (std::uint64_t m = lo; m != 0 && m <= hi; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      sum += a[k] & -static_cast<std::int64_t>((m >> k) & 1);
    }
    if (sum == 0) return m;
    if (m == hi) break;
  }
  return 0;
}

void* branchlessWork(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = branchless(j->a, j->n, j->lo, j->hi);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  if (!runAll(s.jobs, branchlessWork)) return branchless(a, s.count, 1, s.last);
  return smallestFound(s.jobs);
}
