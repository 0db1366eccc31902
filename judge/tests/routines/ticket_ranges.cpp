// Right answers, but no range is bound to a thread before it runs: each
// worker takes the next range from a shared atomic ticket as it begins.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Tickets {
  Job* jobs;
  std::atomic<int> next;
};

void* takeAndWork(void* p) {
  auto* t = static_cast<Tickets*>(p);
  const int i = t->next.fetch_add(1);
  if (i < 8) work(&t->jobs[i]);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  Tickets tickets{s.jobs, {0}};
  pthread_t ids[8];
  int started = 0;
  while (started < 8 &&
         pthread_create(&ids[started], nullptr, takeAndWork, &tickets) == 0) {
    ++started;
  }
  joinWorkers(ids, started);
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
