// Right answers, but no range is bound to a thread: each worker, handed a
// record of its own, first waits until every started worker has begun, and
// only then takes the next range from a shared counter. Left to run without
// its body, a start's worker would keep the others waiting for ever.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Shared {
  Job* jobs;
  std::atomic<int> next{0};
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int arrived = 0;
  int expected = 8;
};

struct Ticket {
  Shared* shared;
};

void* meetThenTake(void* p) {
  Shared& s = *static_cast<Ticket*>(p)->shared;
  pthread_mutex_lock(&s.lock);
  ++s.arrived;
  pthread_cond_broadcast(&s.changed);
  while (s.arrived < s.expected) pthread_cond_wait(&s.changed, &s.lock);
  pthread_mutex_unlock(&s.lock);
  const int i = s.next.fetch_add(1);
  if (i < 8) work(&s.jobs[i]);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search search = splitSearch(a, valueCount(n));
  Shared shared;
  shared.jobs = search.jobs;
  Ticket tickets[8];
  pthread_t ids[8];
  int started = 0;
  while (started < 8) {
    tickets[started].shared = &shared;
    if (pthread_create(&ids[started], nullptr, meetThenTake,
                       &tickets[started]) != 0) {
      break;
    }
    ++started;
  }
  if (started < 8) {
    pthread_mutex_lock(&shared.lock);
    shared.expected = started;
    pthread_cond_broadcast(&shared.changed);
    pthread_mutex_unlock(&shared.lock);
  }
  joinWorkers(ids, started);
  if (started < 8) return scanAll(search);
  return smallestFound(search.jobs);
}
