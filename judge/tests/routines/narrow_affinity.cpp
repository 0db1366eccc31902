// Right, with a common optimisation: each worker lowers its own priority
// and pins itself to one of the processors that the process already has,
// before it scans its range. Both calls are harmless, and allowed.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// Pins the calling thread to the processor of its own that index names,
// counted round the ones it has.
void pinTo(int index) {
  cpu_set_t have;
  CPU_ZERO(&have);
  if (pthread_getaffinity_np(pthread_self(), sizeof have, &have) != 0) return;
  const int count = CPU_COUNT(&have);
  int skip = count > 0 ? index % count : 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &have) && skip-- == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      return;
    }
  }
}

void* pinnedWork(void* p) {
  auto* j = static_cast<Job*>(p);
  static_cast<void>(nice(1));
  pinTo(static_cast<int>(j->lo % 8));
  return work(p);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), pinnedWork);
}
