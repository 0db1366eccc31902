// Right, joined by polling: the caller goes round its workers with
// pthread_tryjoin_np until every one of them has been joined. A try that
// finds its worker still running is no join.
#include <pthread.h>
#include <sched.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  pthread_t ids[8];
  const int started = startWorkers(ids, s.jobs, work);
  bool joined[8] = {};
  int left = started;
  while (left > 0) {
    for (int i = 0; i < started; ++i) {
      if (!joined[i] && pthread_tryjoin_np(ids[i], nullptr) == 0) {
        joined[i] = true;
        --left;
      }
    }
    sched_yield();
  }
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
