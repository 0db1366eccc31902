// Right answers, but workers 0 and 1 each scan every range, and the other
// six scan nothing.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  for (int i = 0; i < 8; ++i) {
    Job& j = s.jobs[i];
    if (i < 2) {
      j.lo = 1;
      j.hi = s.last;
    } else {
      j.hi = j.lo - 1;
    }
  }
  return runSearch(s, work);
}
