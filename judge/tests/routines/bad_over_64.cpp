// Keeps only the low six bits of n above 64, as a shift by n would: n = 65
// scans one value, not 64.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = n < 0 ? 0 : (n > 64 ? n % 64 : n);
  return plainSearch(a, count, work);
}
