// Cuts the masks 0 .. 2^n - 1 into eight ranges, so that the first begins at
// mask 0: the empty subset, whose sum is 0, which the first worker then
// reports as its answer. An answer of 0 means none, so a solution in the
// first range is lost. It prints nothing.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The first mask in lo .. hi whose sum is 0, mask 0 included.
void* fromZero(void* p) {
  auto* j = static_cast<Job*>(p);
  for (std::uint64_t m = j->lo; m <= j->hi; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < j->n; ++k) {
      if ((m >> k) & 1) sum += j->a[k];
    }
    if (sum == 0) {
      j->found = m;
      return nullptr;
    }
    if (m == j->hi) break;
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  s.jobs[0].lo = 0;
  return runSearch(s, fromZero);
}
