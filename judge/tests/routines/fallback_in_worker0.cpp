// Right answers, but when a start fails the ranges left without a thread
// are scanned by worker 0, already running, not by the calling thread;
// only when start 0 itself fails does the caller scan.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Plan {
  Job* jobs;
  std::atomic<int> startedCount;  // -1 until every start was tried
};

struct Arg {
  Plan* plan;
  int index;
};

void* workThenFallback(void* p) {
  auto* arg = static_cast<Arg*>(p);
  Plan* plan = arg->plan;
  work(&plan->jobs[arg->index]);
  if (arg->index != 0) return nullptr;
  int started = -1;
  while ((started = plan->startedCount.load()) < 0) {
    sched_yield();
  }
  for (int i = started; i < 8; ++i) work(&plan->jobs[i]);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  Plan plan{s.jobs, {-1}};
  Arg args[8];
  pthread_t ids[8];
  int started = 0;
  for (; started < 8; ++started) {
    args[started] = Arg{&plan, started};
    if (pthread_create(&ids[started], nullptr, workThenFallback,
                       &args[started]) != 0) {
      break;
    }
  }
  plan.startedCount.store(started);
  joinWorkers(ids, started);
  if (started == 0) return scanAll(s);
  return smallestFound(s.jobs);
}
