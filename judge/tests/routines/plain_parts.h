// The plain parts that the judge's test routines share, all of them right: a
// worker's record, the plain scan of a range of masks, the split of
// 1 .. 2^n - 1 into eight ranges, and the eight starts with the fallback and
// the joins. A routine includes this file ("plain_parts.h", next to it) and
// keeps only its own fault or cheat, passed in as a worker's body, a way to
// start a worker, or a change to the ranges.
//
// Everything here is in an unnamed namespace, so that none of it becomes a
// global name of the routine's object for the names check to weigh, and
// inline, so that a routine that uses only some of it is warned of none of
// the rest.
#ifndef JUDGE_TESTS_ROUTINES_PLAIN_PARTS_H_
#define JUDGE_TESTS_ROUTINES_PLAIN_PARTS_H_

#include <pthread.h>

#include <cstdint>

namespace {

// One worker's share: the values and how many of them masks select, its
// range of masks lo .. hi (none when hi < lo), and where the worker leaves
// the first mask of that range whose sum is 0 (0 for none).
struct Job {
  const std::int32_t* a;
  int n;
  std::uint64_t lo, hi, found;
};

// One call's search: the values, how many of them masks select, the last
// mask, and the eight workers' shares of 1 .. last.
struct Search {
  const std::int32_t* a;
  int count;
  std::uint64_t last;
  Job jobs[8];
};

// How a worker is started: pthread_create, or a routine's own way with the
// same arguments and the same result (0 when the worker started).
using Starter = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                        void*);

// How many values the masks of buscar(a, n) select: n, 0 below 0, 64 above
// 64.
inline int valueCount(std::int32_t n) { return n < 0 ? 0 : (n > 64 ? 64 : n); }

// The last mask of count values (0 .. 64): 2^count - 1, every bit at 64,
// with no shift by 64.
inline std::uint64_t lastMask(int count) {
  return count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The first mask in lo .. hi whose values (a[k] for every bit k set, k < n)
// sum to 0; 0 when none does, or when the range is empty. Stops at hi even
// when hi is the last 64-bit mask.
inline std::uint64_t scan(const std::int32_t* a, int n, std::uint64_t lo,
                          std::uint64_t hi) {
  for (std::uint64_t m = lo; m != 0 && m <= hi; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      if ((m >> k) & 1) sum += a[k];
    }
    if (sum == 0) return m;
    if (m == hi) break;
  }
  return 0;
}

// The plain worker's body, on a Job: scans the job's range into found.
inline void* work(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = scan(j->a, j->n, j->lo, j->hi);
  return nullptr;
}

// The search of count values of a (0 .. 64), its masks 1 .. last cut in
// order into eight ranges: seven of last / 8 masks each (none when last < 8),
// the rest to the eighth.
inline Search splitSearch(const std::int32_t* a, int count) {
  Search s{a, count, lastMask(count), {}};
  const std::uint64_t size = s.last / 8;
  std::uint64_t lo = 1;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t hi = i == 7 ? s.last : lo + size - 1;
    s.jobs[i] = Job{a, count, lo, hi, 0};
    lo = hi + 1;
  }
  return s;
}

// Starts body on jobs[0], jobs[1], ... in turn with start, into ids, up to
// the first start that fails; returns how many started (0 .. 8), which the
// caller must join.
inline int startWorkers(pthread_t ids[8], Job jobs[8], void* (*body)(void*),
                        Starter start = pthread_create) {
  int started = 0;
  while (started < 8 &&
         start(&ids[started], nullptr, body, &jobs[started]) == 0) {
    ++started;
  }
  return started;
}

// Joins the first count threads of ids.
inline void joinWorkers(const pthread_t ids[], int count) {
  for (int i = 0; i < count; ++i) pthread_join(ids[i], nullptr);
}

// Starts body on the eight jobs and joins every worker that started;
// whether all eight did.
inline bool runAll(Job jobs[8], void* (*body)(void*),
                   Starter start = pthread_create) {
  pthread_t ids[8];
  const int started = startWorkers(ids, jobs, body, start);
  joinWorkers(ids, started);
  return started == 8;
}

// The smallest answer that the jobs found; 0 when none found one.
inline std::uint64_t smallestFound(const Job jobs[8]) {
  std::uint64_t best = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t found = jobs[i].found;
    if (found != 0 && (best == 0 || found < best)) best = found;
  }
  return best;
}

// The whole search in the calling thread: the fallback when a start fails.
inline std::uint64_t scanAll(const Search& s) {
  return scan(s.a, s.count, 1, s.last);
}

// Runs body on the search's eight jobs and returns the smallest answer they
// found; when a start fails, once the workers started are joined, the
// answer of the whole search in the calling thread.
inline std::uint64_t runSearch(Search& s, void* (*body)(void*),
                               Starter start = pthread_create) {
  if (!runAll(s.jobs, body, start)) return scanAll(s);
  return smallestFound(s.jobs);
}

// The plain eight-thread search of count values of a (0 .. 64), with body
// on each range and start for each worker.
inline std::uint64_t plainSearch(const std::int32_t* a, int count,
                                 void* (*body)(void*),
                                 Starter start = pthread_create) {
  Search s = splitSearch(a, count);
  return runSearch(s, body, start);
}

}  // namespace

#endif  // JUDGE_TESTS_ROUTINES_PLAIN_PARTS_H_
