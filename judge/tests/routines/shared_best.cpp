// Every worker updates one shared best answer without a lock: a data race,
// however short the ranges.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

std::uint64_t best = 0;

void* workIntoBest(void* p) {
  const auto* j = static_cast<const Job*>(p);
  const std::uint64_t found = scan(j->a, j->n, j->lo, j->hi);
  if (found != 0 && (best == 0 || found < best)) best = found;
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  best = 0;
  if (!runAll(s.jobs, workIntoBest)) return scanAll(s);
  return best;
}
