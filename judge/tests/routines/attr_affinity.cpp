// Right, with each worker started on an attribute that pins it to one of
// the processors that the caller already has (pthread_attr_setaffinity_np):
// a narrowing, as harmless as the same call made after the start.
#include <pthread.h>
#include <sched.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The index-th of the caller's processors, counted round them; false when
// they cannot be read.
bool ownProcessor(int index, cpu_set_t& one) {
  cpu_set_t have;
  CPU_ZERO(&have);
  if (sched_getaffinity(0, sizeof have, &have) != 0) return false;
  int skip = index % CPU_COUNT(&have);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &have) && skip-- == 0) {
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      return true;
    }
  }
  return false;
}

int pinnedStart(pthread_t* id, const pthread_attr_t*, void* (*body)(void*),
                void* job) {
  static int next = 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  cpu_set_t one;
  if (ownProcessor(next++, one)) {
    pthread_attr_setaffinity_np(&attr, sizeof one, &one);
  }
  const int rc = pthread_create(id, &attr, body, job);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work, pinnedStart);
}
