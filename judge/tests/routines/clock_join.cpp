// Right, joined with a deadline on the monotonic clock: each worker is
// joined with pthread_clockjoin_np and a deadline one second ahead, retried
// until the join succeeds. Every retry is a join that failed, not a second
// join.
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "buscar.h"
#include "plain_parts.h"

namespace {

void joinPatiently(pthread_t id) {
  for (;;) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 1;
    if (pthread_clockjoin_np(id, nullptr, CLOCK_MONOTONIC, &deadline) !=
        ETIMEDOUT) {
      return;
    }
  }
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  pthread_t ids[8];
  const int started = startWorkers(ids, s.jobs, work);
  for (int i = 0; i < started; ++i) joinPatiently(ids[i]);
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
