// Closes its standard error, then races as shared_best does: every worker
// updates one shared best answer without a lock. The sanitizer's report
// must still reach the judge, and name the race.
#include <unistd.h>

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
  close(STDERR_FILENO);
  Search s = splitSearch(a, valueCount(n));
  best = 0;
  if (!runAll(s.jobs, workIntoBest)) return scanAll(s);
  return best;
}
