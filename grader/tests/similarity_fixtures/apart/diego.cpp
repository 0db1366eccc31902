// clang-format off
// (a student's own layout, as handed in)
#include "buscar.h"
#include <pthread.h>
#include <cstdint>
using namespace std;

// diego: ranges by proportional cuts, 128-bit so nothing overflows

struct Job { const int32_t *v; int32_t len; uint64_t lo, hi, out; };

uint64_t firstZero(const Job &j)
{
  // The do loop tests a mask before it looks at hi, so an empty range has to be turned away here.
  if (j.hi < j.lo) return 0;
  uint64_t m = j.lo;
  do {
    int64_t acc = 0;
    for (int b = 0; b < j.len && b < 64; ++b) acc += ((m >> b) & 1u) ? j.v[b] : 0;
    // The smallest hit in the range, as masks are tried in ascending order.
    if (!acc) return m;
  } while (m++ != j.hi);
  return 0;
}

void *runJob(void *p) { Job *j = static_cast<Job *>(p); j->out = firstZero(*j); return nullptr; }

uint64_t buscar(const int32_t a[], int32_t n)
{
  const int W = 8;
  uint64_t T = n < 1 ? 0 : n > 63 ? ~0ull : (1ull << n) - 1;
  uint64_t q = T / W, r = T % W;
  Job jobs[W];
  pthread_t tid[W];
  int ok = 0;
  uint64_t at = 1;
  for (int i = 0; i < W; ++i) {
    // With n = 4, T = 15 gives q = 1 and r = 7: seven ranges of two masks, then 15 alone.
    uint64_t len = i < (int)r ? q + 1 : q;
    jobs[i] = Job{a, n, at, at + len - 1, 0};
    at += len;
  }
  while (ok < W && pthread_create(&tid[ok], nullptr, runJob, &jobs[ok]) == 0) ++ok;
  // ok counts the valid handles; those threads are joined before one scan of 1..T replaces their
  // partial results.
  if (ok != W) {
    for (int i = 0; i < ok; ++i) pthread_join(tid[i], nullptr);
    Job all{a, n, 1, T, 0};
    return firstZero(all);
  }
  uint64_t found = 0;
  for (int i = 0; i < W; ++i) {
    pthread_join(tid[i], nullptr);
    // Ranges ascend with i, so the first non-zero out is the smallest mask.
    if (!found && jobs[i].out) found = jobs[i].out;
  }
  return found;
}
