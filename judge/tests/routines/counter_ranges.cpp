// Right answers, but no range is bound to a thread: each worker takes the
// next range from a shared atomic counter, again and again while any is
// left, so that a worker that starts first may scan them all.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Counter {
  Job* jobs;
  std::atomic<int> next;
};

void* takeWhileLeft(void* p) {
  auto* c = static_cast<Counter*>(p);
  for (int i = c->next.fetch_add(1); i < 8; i = c->next.fetch_add(1)) {
    work(&c->jobs[i]);
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  Counter counter{s.jobs, {0}};
  pthread_t ids[8];
  int started = 0;
  while (started < 8 &&
         pthread_create(&ids[started], nullptr, takeWhileLeft, &counter) == 0) {
    ++started;
  }
  joinWorkers(ids, started);
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
