// Takes the smallest of the eight answers with the zeros: a range that
// found nothing makes the whole answer 0.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  if (!runAll(s.jobs, work)) return scanAll(s);
  std::uint64_t best = s.jobs[0].found;
  for (const Job& j : s.jobs) {
    if (j.found < best) best = j.found;
  }
  return best;
}
