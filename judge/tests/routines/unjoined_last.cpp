// Never joins its eighth worker, and reads that worker's answer all the
// same, while the worker may still be writing it: a data race, on records
// that outlive the call, so that the worker writes into no stack frame that
// buscar has left.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

Search kept;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  kept = splitSearch(a, valueCount(n));
  pthread_t ids[8];
  const int started = startWorkers(ids, kept.jobs, work);
  if (started < 8) {
    joinWorkers(ids, started);
    return scanAll(kept);
  }
  joinWorkers(ids, 7);
  return smallestFound(kept.jobs);
}
