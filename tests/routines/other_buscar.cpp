// A routine of one's own, written apart from this project's: its own record,
// of another layout and under the same name, and its own split. Built as it
// stands it is correct. The contract's own tests build it again with one
// typical fault switched in (OTHER_FAULT) and with the other split
// (OTHER_CEILING_SPLIT), to show that the contract rejects each fault and
// accepts both splits.
#include <pthread.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"

// NOLINTBEGIN: the faults are on purpose

#define FAULT_NONE 0
#define FAULT_LAST_RANGE_SHORT 1    // the last range stops at 2^n - 2
#define FAULT_KEEPS_LAST 2          // keeps the last answer, not the smallest
#define FAULT_NO_FALLBACK 3         // a failed start loses its range
#define FAULT_FALLBACK_NO_JOIN 4    // scans alone with workers still running
#define FAULT_SUM_32 5              // sums kept in 32 bits
#define FAULT_THREAD_PER_CPU 6      // one thread per processor, not eight
#define FAULT_READ_BEFORE_JOIN 7    // answers read before the joins
#define FAULT_WRITES_VALUES 8       // writes into the caller's values
#define FAULT_JOIN_IN_START_LOOP 9  // joins each worker right after its start
#define FAULT_READS_PAST_END 10     // reads a[n]
#define FAULT_START_BARRIER 11      // workers wait for all eight to start
#define FAULT_RACE 12               // clears an answer after the start

#ifndef OTHER_FAULT
#define OTHER_FAULT FAULT_NONE
#endif

namespace {

constexpr int kThreads = 8;

struct BuscarArgs {
  std::uint64_t found;  // the answer, written by the worker at its end
  std::uint64_t lo;     // first mask
  std::uint64_t hi;     // last mask
  const int* values;
  int count;
};

// The 32-bit sum wraps as the machine adds, without undefined behaviour, so
// that only the contract's answers can tell.
#if OTHER_FAULT == FAULT_SUM_32
using Sum = std::uint32_t;
#else
using Sum = std::uint64_t;
#endif

std::uint64_t scan(const int* values, int count, std::uint64_t lo,
                   std::uint64_t hi) {
  if (lo > hi || lo == 0) {
    return 0;
  }
  std::uint64_t m = lo;
  for (;;) {
    Sum sum = 0;
    for (int k = 0; k < count; ++k) {
      if (((m >> k) & 1) != 0) {
        sum += static_cast<Sum>(values[k]);
      }
    }
    if (sum == 0) {
      return m;
    }
    if (m == hi) {
      return 0;
    }
    ++m;
  }
}

#if OTHER_FAULT == FAULT_START_BARRIER
pthread_barrier_t allStarted;
#endif

void* work(void* p) {
  auto* args = static_cast<BuscarArgs*>(p);
#if OTHER_FAULT == FAULT_START_BARRIER
  pthread_barrier_wait(&allStarted);
#endif
  args->found = scan(args->values, args->count, args->lo, args->hi);
  return nullptr;
}

int threadCount() {
#if OTHER_FAULT == FAULT_THREAD_PER_CPU
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  return cpus < 1 ? 1 : (cpus > kThreads * 2 ? kThreads * 2 : int(cpus));
#else
  return kThreads;
#endif
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = n < 0 ? 0 : (n > 64 ? 64 : n);
#if OTHER_FAULT == FAULT_WRITES_VALUES
  // Shifts the values and shifts them back once the workers are done.
  auto* shifted = const_cast<std::int32_t*>(a);
  for (int k = 0; k < count; ++k) {
    shifted[k] += 1;
  }
#endif
#if OTHER_FAULT == FAULT_READS_PAST_END
  std::int64_t total = 0;  // for a quick test, one value too many
  for (int k = 0; k <= count; ++k) {
    total += a[k];
  }
  if (total == INT64_MIN) {
    return 0;
  }
#endif
#if OTHER_FAULT == FAULT_START_BARRIER
  pthread_barrier_init(&allStarted, nullptr, kThreads);
#endif
  const std::uint64_t last =
      count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  const int threads = threadCount();
  const auto chunk = last / static_cast<std::uint64_t>(threads);
#ifdef OTHER_CEILING_SPLIT
  const std::uint64_t size = chunk + (last % threads != 0 ? 1 : 0);
#else
  const std::uint64_t size = chunk;  // the remainder goes to the last thread
#endif
  BuscarArgs args[kThreads * 2];
  pthread_t id[kThreads * 2];
  int running = 0;
  std::uint64_t lo = 1;
  for (int i = 0; i < threads; ++i) {
    std::uint64_t hi = i == threads - 1 ? last : lo + size - 1;
    if (hi > last) {
      hi = last;
    }
#if OTHER_FAULT == FAULT_LAST_RANGE_SHORT
    if (i == threads - 1 && hi > 1) {
      hi = last - 1;
    }
#endif
    args[i] = BuscarArgs{0, lo, hi, a, count};
    lo = hi + 1;
    if (pthread_create(&id[i], nullptr, work, &args[i]) != 0) {
#if OTHER_FAULT == FAULT_NO_FALLBACK
      break;
#elif OTHER_FAULT == FAULT_FALLBACK_NO_JOIN
      return scan(a, count, 1, last);
#else
      for (int j = 0; j < running; ++j) {
        pthread_join(id[j], nullptr);
      }
      return scan(a, count, 1, last);
#endif
    }
#if OTHER_FAULT == FAULT_RACE
    args[i].found = 0;
#endif
#if OTHER_FAULT == FAULT_JOIN_IN_START_LOOP
    pthread_join(id[i], nullptr);
#endif
    ++running;
  }
  std::uint64_t best = 0;
#if OTHER_FAULT == FAULT_READ_BEFORE_JOIN
  for (int i = 0; i < running; ++i) {
    if (args[i].found != 0 && (best == 0 || args[i].found < best)) {
      best = args[i].found;
    }
  }
#endif
  for (int i = 0; i < running; ++i) {
#if OTHER_FAULT != FAULT_JOIN_IN_START_LOOP
    pthread_join(id[i], nullptr);
#endif
#if OTHER_FAULT == FAULT_KEEPS_LAST
    if (args[i].found != 0) {
      best = args[i].found;
    }
#elif OTHER_FAULT != FAULT_READ_BEFORE_JOIN
    if (args[i].found != 0 && (best == 0 || args[i].found < best)) {
      best = args[i].found;
    }
#endif
  }
#if OTHER_FAULT == FAULT_WRITES_VALUES
  for (int k = 0; k < count; ++k) {
    shifted[k] -= 1;
  }
#endif
  return best;
}
// NOLINTEND
