// Right: every worker folds its answer into one shared best with a
// compare-and-swap loop, which no other worker's fold can undo.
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
  std::uint64_t seen = best.load(std::memory_order_relaxed);
  while ((seen == 0 || found < seen) &&
         !best.compare_exchange_weak(seen, found, std::memory_order_relaxed)) {
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  best.store(0, std::memory_order_relaxed);
  if (!runAll(s.jobs, foldIntoBest)) return scanAll(s);
  return best.load(std::memory_order_relaxed);
}
