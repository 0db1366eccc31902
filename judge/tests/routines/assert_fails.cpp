// buscar asserts that n is not negative, which a call may not keep.
#undef NDEBUG
#include <cassert>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  assert(n >= 0);
  return plainSearch(a, valueCount(n), work);
}
