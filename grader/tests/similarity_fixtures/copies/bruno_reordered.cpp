// clang-format off
// (a student's own layout, as handed in)
// Quique -- parallel subset search (homework 2)
#include "buscar.h"
#include <cstdint>
#include <pthread.h>

// Finds the smallest mask whose selected values sum to zero by giving eight threads one contiguous
// range each. work passes its Piece to first_in and stores what comes back; buscar joins the
// threads and keeps the first non-zero found, which is the smallest because the ranges ascend. A
// result of 0 means no such subset, as mask 0 is not searched.
#define NTHREADS 8

typedef unsigned long long ull;

typedef struct {
  const int *vals;
  int count;
  ull from, to;
  ull found;
} Piece;

// Declared ahead because work and buscar call it before its definition.
static ull first_in(const int *v, int n, ull from, ull to);

static void *work(void *arg) {
  Piece *p = (Piece *)arg;
  p->found = first_in(p->vals, p->count, p->from, p->to);
  return 0;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  ull top;
  if (n <= 0) top = 0;
  else if (n >= 64) top = ~0ULL;
  else top = (1ULL << n) - 1;
  Piece pieces[NTHREADS];
  pthread_t threads[NTHREADS];
  ull each = top / NTHREADS, extra = top % NTHREADS, start = 1;
  int made;
  for (made = 0; made < NTHREADS; made++) {
    // For n = 3, top = 7 gives each = 0 and extra = 7: seven ranges of one mask, and the eighth,
    // 8..7, is empty.
    ull len = each + ((ull)made < extra);
    pieces[made].vals = a;
    pieces[made].count = n;
    pieces[made].from = start;
    pieces[made].to = start + len - 1;
    pieces[made].found = 0;
    start = start + len;
    if (pthread_create(&threads[made], 0, work, &pieces[made])) break;
  }
  // made is the number of threads running; they are joined first because they use pieces, which is
  // on this stack.
  if (made != NTHREADS) {
    int k;
    for (k = 0; k < made; k++) pthread_join(threads[k], 0);
    return first_in(a, n, 1, top);
  }
  ull answer = 0;
  int k = 0;
  while (k < NTHREADS) {
    pthread_join(threads[k], 0);
    if (!answer) answer = pieces[k].found;
    k++;
  }
  return answer;
}

static long long sum_of(const int *v, int n, ull mask) {
  long long total = 0;
  int bit = 0;
  while (bit < n && bit < 64) {
    if (mask & (1ULL << bit)) total += v[bit];
    bit++;
  }
  return total;
}

static ull first_in(const int *v, int n, ull from, ull to) {
  ull m = from;
  while (m >= from && m <= to && m != 0) {
    if (sum_of(v, n, m) == 0) return m;
    // Stops before ++m could wrap past an all-ones to.
    if (m == to) break;
    ++m;
  }
  return 0;
}
