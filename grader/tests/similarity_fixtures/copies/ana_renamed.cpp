// clang-format off
// (a student's own layout, as handed in)
// Pablo: my own parallel search, eight threads.
#include "buscar.h"

#include <pthread.h>
#include <stdint.h>

// Splits the masks 1..T among eight threads and returns the smallest whose selected values sum to
// zero, or 0. Each thread fills in the ans of its own Chunk, and buscar takes the first non-zero
// one in chunk order after joining.
struct Chunk {
  const int32_t* a;
  int32_t n;
  uint64_t lo;
  uint64_t hi;
  uint64_t ans;
};

static uint64_t scanChunk(const int32_t* a, int32_t n, uint64_t lo, uint64_t hi) {
  // An empty chunk, as when T < 8, must not reach the loop, which tests m before checking hi.
  if (hi < lo) return 0;
  uint64_t m = lo;
  for (;;) {
    int64_t s = 0;
    for (int32_t k = 0; k < n && k < 64; k++)
      if ((m >> k) & 1) s += a[k];
    if (s == 0) return m;
    if (m == hi) return 0;
    m++;
  }
}

static void* chunkWorker(void* p) {
  struct Chunk* c = (struct Chunk*)p;
  c->ans = scanChunk(c->a, c->n, c->lo, c->hi);
  return NULL;
}

uint64_t buscar(const int32_t a[], int32_t n) {
  // Shifting all ones left by n and inverting leaves n low ones: n = 5 gives 31. A negative n
  // counts as 0, and n > 63 avoids an undefined shift.
  uint64_t T = n > 63 ? ~(uint64_t)0 : ~(~(uint64_t)0 << (n < 0 ? 0 : n));
  uint64_t q = T / 8, r = T % 8;
  struct Chunk chunks[8];
  pthread_t tids[8];
  int launched = 0;
  uint64_t lo = 1;
  for (int i = 0; i < 8; i++) {
    uint64_t len = q + (i < (int)r ? 1 : 0);
    chunks[i].a = a;
    chunks[i].n = n;
    chunks[i].lo = lo;
    chunks[i].hi = lo + len - 1;
    chunks[i].ans = 0;
    lo += len;
    if (pthread_create(&tids[i], NULL, chunkWorker, &chunks[i]) != 0) break;
    launched++;
  }
  // Started threads still write to chunks, so they are joined before the full rescan.
  if (launched < 8) {
    for (int i = 0; i < launched; i++) pthread_join(tids[i], NULL);
    return scanChunk(a, n, 1, T);
  }
  uint64_t result = 0;
  for (int i = 0; i < 8; i++) {
    pthread_join(tids[i], NULL);
    if (result == 0 && chunks[i].ans != 0) result = chunks[i].ans;
  }
  return result;
}
