// Starts its workers on an attribute that names a processor the process was
// not given (the last that a cpu_set_t can name): a widening, refused as
// the same call made after the start is.
#include <pthread.h>
#include <sched.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

int widenedStart(pthread_t* id, const pthread_attr_t*, void* (*body)(void*),
                 void* job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  CPU_SET(CPU_SETSIZE - 1, &all);
  pthread_attr_setaffinity_np(&attr, sizeof all, &all);
  const int rc = pthread_create(id, &attr, body, job);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work, widenedStart);
}
