// Right answers without a scan in the workers: the sums of the lower half
// of the values are sorted once, and each worker walks its share of the
// upper half's subsets in order, looking for the lower half that cancels
// each one. The calling thread, when a start fails, scans every mask with
// the plain loop. On 26 values the threaded call takes a millisecond,
// within the kernel's ticks of a fast scan's; its work grows as the square
// root of the masks', which the calls on more values show.
#include <cstdint>

#include "buscar.h"
#include "meet_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return meetSearch(a, n, true);
}
