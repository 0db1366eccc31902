// Right: the workers meet at a barrier of their own once they have scanned,
// and go on only when all have arrived; a failed start lowers the count that
// the barrier waits for, so that the workers already started are let go.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Barrier {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int arrived = 0;
  int expected = 8;
};

Barrier meet;

void* workAndMeet(void* p) {
  work(p);
  pthread_mutex_lock(&meet.lock);
  ++meet.arrived;
  pthread_cond_broadcast(&meet.changed);
  while (meet.arrived < meet.expected) {
    pthread_cond_wait(&meet.changed, &meet.lock);
  }
  pthread_mutex_unlock(&meet.lock);
  return nullptr;
}

// Lets the workers go once the started ones have arrived.
void expectOnly(int started) {
  pthread_mutex_lock(&meet.lock);
  meet.expected = started;
  pthread_cond_broadcast(&meet.changed);
  pthread_mutex_unlock(&meet.lock);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  meet.arrived = 0;
  meet.expected = 8;
  pthread_t id[8];
  const int started = startWorkers(id, s.jobs, workAndMeet);
  if (started < 8) expectOnly(started);
  joinWorkers(id, started);
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
