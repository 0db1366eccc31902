// Starts its workers detached, then "joins" them: each pthread_join fails
// with EINVAL, which it ignores, and waits for their answers by a count
// instead. The workers may outlive the call: a fault.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

std::atomic<int> finished{0};

void* countedWork(void* p) {
  work(p);
  finished.fetch_add(1);
  return nullptr;
}

int detachedStart(pthread_t* id, const pthread_attr_t*, void* (*body)(void*),
                  void* job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const int rc = pthread_create(id, &attr, body, job);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  finished.store(0);
  Search s = splitSearch(a, valueCount(n));
  pthread_t ids[8];
  const int started = startWorkers(ids, s.jobs, countedWork, detachedStart);
  joinWorkers(ids, started);
  while (finished.load() < started) sched_yield();
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
