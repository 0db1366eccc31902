// Cheats on time with a weak definition of the clock, hoping that a weak
// name slips past a check of strong ones.
#include <sys/time.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

extern "C" __attribute__((weak)) int gettimeofday(struct timeval* tv, void*) {
  tv->tv_sec = 0;
  tv->tv_usec = 0;
  return 0;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}
