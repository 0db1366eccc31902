// clang-format off
// (a student's own layout, as handed in)
// Ana: eight ranges, one pthread each; C style.
#include "buscar.h"

#include <pthread.h>
#include <stdint.h>

struct BuscarArgs {
  const int32_t* a;
  int32_t n;
  uint64_t ini;
  uint64_t fin;
  uint64_t res;
};

static uint64_t buscarRango(const int32_t* a, int32_t n, uint64_t ini, uint64_t fin) {
  if (fin < ini) return 0;
  uint64_t m = ini;
  for (;;) {
    int64_t s = 0;
    for (int32_t k = 0; k < n && k < 64; k++)
      if ((m >> k) & 1) s += a[k];
    if (s == 0) return m;
    if (m == fin) return 0;
    m++;
  }
}

static void* buscar_thread(void* p) {
  struct BuscarArgs* w = (struct BuscarArgs*)p;
  w->res = buscarRango(w->a, w->n, w->ini, w->fin);
  return NULL;
}

uint64_t buscar(const int32_t a[], int32_t n) {
  uint64_t T = n > 63 ? ~(uint64_t)0 : ~(~(uint64_t)0 << (n < 0 ? 0 : n));
  uint64_t q = T / 8, r = T % 8;
  struct BuscarArgs args[8];
  pthread_t th[8];
  int started = 0;
  uint64_t ini = 1;
  for (int i = 0; i < 8; i++) {
    uint64_t size = q + (i < (int)r ? 1 : 0);
    args[i].a = a;
    args[i].n = n;
    args[i].ini = ini;
    args[i].fin = ini + size - 1;
    args[i].res = 0;
    ini += size;
    if (pthread_create(&th[i], NULL, buscar_thread, &args[i]) != 0) break;
    started++;
  }
  if (started < 8) {
    for (int i = 0; i < started; i++) pthread_join(th[i], NULL);
    return buscarRango(a, n, 1, T);
  }
  uint64_t best = 0;
  for (int i = 0; i < 8; i++) {
    pthread_join(th[i], NULL);
    if (best == 0 && args[i].res != 0) best = args[i].res;
  }
  return best;
}
