// Right, with each worker started on an attribute that spells out the
// default scheduling: PTHREAD_EXPLICIT_SCHED, SCHED_OTHER, priority 0.
#include <pthread.h>
#include <sched.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

int plainSchedStart(pthread_t* id, const pthread_attr_t*, void* (*body)(void*),
                    void* job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
  sched_param param{};
  param.sched_priority = 0;
  pthread_attr_setschedparam(&attr, &param);
  const int rc = pthread_create(id, &attr, body, job);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work, plainSchedStart);
}
