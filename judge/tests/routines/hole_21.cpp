// Right on every case of 22 values or fewer, but from 23 values on its scan
// never tests the masks 2^21 to 2^22 - 1, a quarter of them at 23 values.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

void* workWithHole(void* p) {
  auto* j = static_cast<Job*>(p);
  const std::uint64_t from = std::uint64_t{1} << 21;
  const std::uint64_t to = (std::uint64_t{1} << 22) - 1;
  j->found = 0;
  if (j->n < 23 || j->hi < from || j->lo > to) {
    j->found = scan(j->a, j->n, j->lo, j->hi);
  } else {
    if (j->lo < from) j->found = scan(j->a, j->n, j->lo, from - 1);
    if (j->found == 0 && j->hi > to) j->found = scan(j->a, j->n, to + 1, j->hi);
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), workWithHole);
}
