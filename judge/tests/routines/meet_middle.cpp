// Right answers without a scan: the sums of the lower half of the values
// are sorted once, and each worker walks its share of the upper half's
// subsets in order, looking for the lower half that cancels each one. The
// work grows as the square root of the masks', not as the masks do; the
// calling thread does the same when a start fails.
#include <cstdint>

#include "buscar.h"
#include "meet_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return meetSearch(a, n, false);
}
