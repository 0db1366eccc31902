// A correct routine: eight POSIX threads, each scanning a range of masks.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace {

// One thread's share of the work and its result. buscar fills it before the start, scan alone
// writes found, and buscar reads that after the join, so no lock is needed.
struct Range {
  const std::int32_t* a;
  int n;
  std::uint64_t from, to, found;
};

void* scan(void* p) {
  Range* r = static_cast<Range*>(p);
  r->found = 0;
  for (std::uint64_t mask = r->from; mask < r->to; ++mask) {
    long long sum = 0;
    for (int k = 0; k < r->n; ++k) {
      if ((mask >> k) & 1u) {
        sum += r->a[k];
      }
    }
    if (sum == 0) {
      r->found = mask;
      break;
    }
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  const std::uint64_t end = std::uint64_t{1} << m;
  Range ranges[8];
  pthread_t threads[8];
  for (int i = 0; i < 8; ++i) {
    // Ranges are half-open: with m = 4, end is 16 and they start at 1, 2, 4, 6, 8, 10, 12 and 14.
    // With m = 0 they are all empty.
    ranges[i] = {a, m, 1 + (end - 1) * i / 8, 1 + (end - 1) * (i + 1) / 8, 0};
    pthread_create(&threads[i], nullptr, scan, &ranges[i]);
  }
  std::uint64_t best = 0;
  for (int i = 0; i < 8; ++i) {
    pthread_join(threads[i], nullptr);
    // Ranges are visited from low to high, so the first hit kept is the smallest.
    if (best == 0) {
      best = ranges[i].found;
    }
  }
  return best;
}
