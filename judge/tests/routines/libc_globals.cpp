// Right, with globals named as exports of the C library that nothing calls
// (step, error): made local, they replace nothing.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

int step = 1;
int error = 0;

namespace {

void* workTimesStep(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = scan(j->a, j->n, j->lo, j->hi) * static_cast<unsigned>(step);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  error = 0;
  return plainSearch(a, valueCount(n), workTimesStep);
}
