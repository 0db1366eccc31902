// A worker divides by the count of zeros among the values, which is 0 once
// there are more than three values and none of them is 0.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

void* divideOrWork(void* p) {
  const auto* j = static_cast<const Job*>(p);
  volatile int zeros = 0;
  for (int k = 0; k < j->n; ++k) {
    zeros = zeros + (j->a[k] == 0 ? 1 : 0);
  }
  volatile int share = 0;
  if (j->n > 3 && j->lo == 1 && zeros == 0) share = j->n / zeros;
  static_cast<void>(share);
  return work(p);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), divideOrWork);
}
