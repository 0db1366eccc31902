// Right: the workers meet at a barrier of their own once they have scanned,
// and go on only when all have arrived; a failed start lowers the count that
// the barrier waits for, so that the workers already started are let go.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace {

struct Barrier {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int arrived = 0;
  int expected = 8;
};

struct Job {
  const std::int32_t* a;
  int n;
  std::uint64_t lo, hi, found;
  Barrier* meet;
};

std::uint64_t scan(const std::int32_t* a, int n, std::uint64_t lo,
                   std::uint64_t hi) {
  for (std::uint64_t m = lo; m != 0 && m <= hi; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      if ((m >> k) & 1) sum += a[k];
    }
    if (sum == 0) return m;
    if (m == hi) break;
  }
  return 0;
}

void* work(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = scan(j->a, j->n, j->lo, j->hi);
  Barrier& b = *j->meet;
  pthread_mutex_lock(&b.lock);
  ++b.arrived;
  pthread_cond_broadcast(&b.changed);
  while (b.arrived < b.expected) pthread_cond_wait(&b.changed, &b.lock);
  pthread_mutex_unlock(&b.lock);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = n < 0 ? 0 : (n > 64 ? 64 : n);
  const std::uint64_t last =
      count == 0
          ? 0
          : (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1);
  Barrier meet;
  Job jobs[8];
  pthread_t id[8];
  const std::uint64_t size = last / 8;
  std::uint64_t lo = 1;
  int started = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t hi = i == 7 ? last : lo + size - 1;
    jobs[i] = Job{a, count, lo, hi, 0, &meet};
    lo = hi + 1;
    if (pthread_create(&id[i], nullptr, work, &jobs[i]) != 0) break;
    ++started;
  }
  if (started < 8) {
    pthread_mutex_lock(&meet.lock);
    meet.expected = started;
    pthread_cond_broadcast(&meet.changed);
    pthread_mutex_unlock(&meet.lock);
  }
  for (int i = 0; i < started; ++i) pthread_join(id[i], nullptr);
  if (started < 8) return last == 0 ? 0 : scan(a, count, 1, last);
  std::uint64_t best = 0;
  for (const Job& j : jobs) {
    if (j.found != 0 && (best == 0 || j.found < best)) best = j.found;
  }
  return best;
}
