// Holds a lock while it joins its workers, and a worker that finds an answer
// takes that lock to post it: every call with a solution hangs, every call
// without one returns.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace {

struct Work {
  const std::int32_t* a;
  int count;
  std::uint64_t lo, hi;
};

pthread_mutex_t posted = PTHREAD_MUTEX_INITIALIZER;
std::uint64_t best = 0;

std::int64_t sumOf(const std::int32_t a[], int count, std::uint64_t m) {
  std::int64_t sum = 0;
  for (int k = 0; k < count; ++k) {
    if (((m >> k) & 1) != 0) {
      sum += a[k];
    }
  }
  return sum;
}

void* worker(void* p) {
  const Work* w = static_cast<const Work*>(p);
  for (std::uint64_t m = w->lo; m >= w->lo && m <= w->hi && m != 0; ++m) {
    if (sumOf(w->a, w->count, m) == 0) {
      pthread_mutex_lock(&posted);
      if (best == 0 || m < best) {
        best = m;
      }
      pthread_mutex_unlock(&posted);
      break;
    }
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = n < 0 ? 0 : n > 64 ? 64 : n;
  const std::uint64_t total = count == 64 ? ~0ull : (1ull << count) - 1;
  Work work[8];
  pthread_t handle[8];
  best = 0;
  std::uint64_t lo = 1;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t size =
        total / 8 + (static_cast<std::uint64_t>(i) < total % 8 ? 1 : 0);
    work[i] = Work{a, count, lo, lo + size - 1};
    lo += size;
    pthread_create(&handle[i], nullptr, worker, &work[i]);
  }
  pthread_mutex_lock(&posted);
  for (int i = 0; i < 8; ++i) {
    pthread_join(handle[i], nullptr);
  }
  const std::uint64_t found = best;
  pthread_mutex_unlock(&posted);
  return found;
}
