// Right: the caller waits on an atomic count of finished workers before it
// joins them, instead of letting the joins wait.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

std::atomic<int> finished{0};

void* workAndCount(void* p) {
  work(p);
  finished.fetch_add(1, std::memory_order_release);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  finished.store(0, std::memory_order_relaxed);
  pthread_t id[8];
  const int started = startWorkers(id, s.jobs, workAndCount);
  while (finished.load(std::memory_order_acquire) < started) sched_yield();
  joinWorkers(id, started);
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
