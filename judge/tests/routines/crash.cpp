// A worker dereferences a null pointer once there are more than three values.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

void* crashOrWork(void* p) {
  const auto* j = static_cast<const Job*>(p);
  volatile int* nowhere = nullptr;
  if (j->n > 3 && j->lo == 1) *nowhere = 1;
  return work(p);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), crashOrWork);
}
