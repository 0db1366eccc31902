// Takes the bound of the masks from n as an unsigned number, so that a
// negative n scans every mask of no values, and each sums to 0.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  if (static_cast<std::uint32_t>(n) >= 64) s.jobs[7].hi = 1;
  return runSearch(s, work);
}
