// Right: every worker folds its answer into one shared best under a mutex.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

pthread_mutex_t guardBest = PTHREAD_MUTEX_INITIALIZER;
std::uint64_t best = 0;

void* foldIntoBest(void* p) {
  const auto* j = static_cast<const Job*>(p);
  const std::uint64_t found = scan(j->a, j->n, j->lo, j->hi);
  if (found == 0) return nullptr;
  pthread_mutex_lock(&guardBest);
  if (best == 0 || found < best) best = found;
  pthread_mutex_unlock(&guardBest);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  best = 0;
  if (!runAll(s.jobs, foldIntoBest)) return scanAll(s);
  return best;
}
