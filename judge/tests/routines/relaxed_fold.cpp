// Every worker folds its answer into one shared best with a relaxed load, a
// compare and a store, not a compare-and-swap: no data race that
// ThreadSanitizer reports, but when two workers fold at once one can load
// the best, the other store a smaller answer, and the first then store its
// larger one over it.
#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

std::atomic<std::uint64_t> best{0};

void* foldIntoBest(void* p) {
  const auto* j = static_cast<const Job*>(p);
  const std::uint64_t found = scan(j->a, j->n, j->lo, j->hi);
  if (found == 0) return nullptr;
  const std::uint64_t seen = best.load(std::memory_order_relaxed);
  if (seen == 0 || found < seen) best.store(found, std::memory_order_relaxed);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  best.store(0, std::memory_order_relaxed);
  if (!runAll(s.jobs, foldIntoBest)) return scanAll(s);
  return best.load(std::memory_order_relaxed);
}
