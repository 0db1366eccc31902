// Right: starts its workers from the last range to the first, so that
// start 0 scans range 7; each range still on a thread of its own.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  pthread_t ids[8];
  int started = 0;
  while (started < 8 && pthread_create(&ids[started], nullptr, work,
                                       &s.jobs[7 - started]) == 0) {
    ++started;
  }
  joinWorkers(ids, started);
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
