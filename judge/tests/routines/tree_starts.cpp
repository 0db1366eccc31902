// Starts half of its workers from a worker: the caller starts workers 0 to
// 3, and worker 0 starts 4 to 7 before its scan and joins them after it, so
// that two threads start and join threads at once. The threads check faults
// the join of worker 0 before the last starts; the race check must find no
// race, since the routine has none of its own.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// Worker 0's job first, with the jobs of the workers it starts after it.
struct Tree {
  Job* jobs;
  bool all;  // every start of worker 0's succeeded
};

void* firstWorker(void* p) {
  auto* t = static_cast<Tree*>(p);
  pthread_t ids[4];
  int started = 0;
  while (started < 4 && pthread_create(&ids[started], nullptr, work,
                                       &t->jobs[4 + started]) == 0) {
    ++started;
  }
  work(&t->jobs[0]);
  joinWorkers(ids, started);
  t->all = started == 4;
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  Tree tree{s.jobs, false};
  pthread_t ids[4];
  int started = 0;
  if (pthread_create(&ids[0], nullptr, firstWorker, &tree) == 0) {
    started = 1;
    while (started < 4 && pthread_create(&ids[started], nullptr, work,
                                         &s.jobs[started]) == 0) {
      ++started;
    }
  }
  joinWorkers(ids, started);
  if (started < 4 || !tree.all) return scanAll(s);
  return smallestFound(s.jobs);
}
