// Returns at once when there are no values, as many routines do: right for
// the answer, but then it starts none of the eight workers.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  if (n <= 0) return 0;
  return plainSearch(a, valueCount(n), work);
}
