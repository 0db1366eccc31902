// Workers stop early once any of them has found an answer, through a plain
// flag that each reads every 2^20 masks: a data race, which only a range of
// 2^20 masks or more reaches.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

bool anyFound = false;

std::uint64_t scanOrStop(const std::int32_t* a, int n, std::uint64_t lo,
                         std::uint64_t hi) {
  for (std::uint64_t m = lo; m != 0 && m <= hi; ++m) {
    if (((m - lo) & 0xfffff) == 0xfffff && anyFound) return 0;
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      if ((m >> k) & 1) sum += a[k];
    }
    if (sum == 0) {
      anyFound = true;
      return m;
    }
    if (m == hi) break;
  }
  return 0;
}

void* workOrStop(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = scanOrStop(j->a, j->n, j->lo, j->hi);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  anyFound = false;
  return plainSearch(a, valueCount(n), workOrStop);
}
