// Eight even ranges up to 19 values; from 20 on, workers 0-3 scan a quarter
// of the masks each and workers 4-7 get nothing.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  if (s.count >= 20) {
    const std::uint64_t quarter = s.last / 4;
    std::uint64_t lo = 1;
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t hi =
          i >= 4 ? 0 : (i == 3 ? s.last : lo + quarter - 1);
      s.jobs[i] = Job{a, s.count, i >= 4 ? 1 : lo, hi, 0};
      if (i < 4) lo = hi + 1;
    }
  }
  return runSearch(s, work);
}
