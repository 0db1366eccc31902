// Right, and many times faster than the plain loop: each worker takes the
// sum of its first mask whole, then carries it from mask m to m + 1, which
// clears the trailing ones of m and sets the bit above them, so that every
// mask costs one addition. The calling thread scans the same way when a
// start fails. Its speedups count against its own scan.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The first mask in lo .. hi whose values sum to 0; 0 when none does.
// below[t] is the sum of the values under bit t, which m + 1 clears when t
// is its lowest bit set. Never inlined, so that the workers and the calling
// thread run the same code: clang++ inlines the calling thread's scan into
// buscar as a loop twice as slow per mask, whose speedups then pass what
// eight workers can reach.
__attribute__((noinline)) std::uint64_t carried(const std::int32_t* a, int n,
                                                std::uint64_t lo,
                                                std::uint64_t hi) {
  if (lo == 0 || hi < lo) return 0;
  std::int64_t below[65] = {};
  for (int k = 0; k < n; ++k) below[k + 1] = below[k] + a[k];
  std::int64_t sum = 0;
  for (int k = 0; k < n; ++k) {
    if ((lo >> k) & 1) sum += a[k];
  }
  for (std::uint64_t m = lo;; ++m) {
    if (sum == 0) return m;
    if (m == hi) break;
    const int t = __builtin_ctzll(m + 1);
    sum += (t < n ? a[t] : 0) - below[t < n ? t : n];
  }
  return 0;
}

void* carriedWork(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = carried(j->a, j->n, j->lo, j->hi);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  if (!runAll(s.jobs, carriedWork)) return carried(a, s.count, 1, s.last);
  return smallestFound(s.jobs);
}
