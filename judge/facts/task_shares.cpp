#include "task_shares.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "observe.h"

namespace judge {

namespace {

// How long the threads of a call that has returned may take to leave
// /proc: a joined thread is gone at once but for the last steps of its
// exit, which a busy machine may delay.
constexpr int kLivesSamples = 200;
constexpr long kLivesPauseNs = 2000000;

// The tasks that the call started and the last sample still saw.
int stillThere(const Watch& w) {
  int count = 0;
  for (int i = 0; i < w.tasks; ++i) {
    const TaskTime& t = w.task[i];
    count += t.fresh && t.lastSample == w.samples ? 1 : 0;
  }
  return count;
}

}  // namespace

TaskFacts taskFacts(Watch& w, double lowMs, double highMs) {
  TaskFacts f{};
  f.read = w.runner >= 0 && w.tasks > 0;
  if (!f.read) {
    return f;
  }
  for (int i = 0; i < kLivesSamples && stillThere(w) > 0; ++i) {
    const timespec pause{0, kLivesPauseNs};
    nanosleep(&pause, nullptr);
    watchSample(w);
  }
  f.outlived = stillThere(w);
  const long hz = sysconf(_SC_CLK_TCK);
  const double tick = 1000.0 / static_cast<double>(hz > 0 ? hz : 100);
  double seen = 0;
  for (int i = 0; i < w.tasks; ++i) {
    const TaskTime& t = w.task[i];
    const double used = std::max(0.0, taskUsedMs(t, tick));
    seen += used;
    if (t.tid == static_cast<long>(w.runner)) {
      f.callerMs = used;
    } else if (t.fresh || used > 0) {
      if (f.workers < kShareTasks) {
        f.workerMs[f.workers] = used;
      }
      ++f.workers;
    }
  }
  f.lowMs = std::max(lowMs, seen);
  f.highMs = std::max(highMs, seen);
  f.unseenMs = std::max(0.0, f.highMs - seen);
  return f;
}

Binding judgeBinding(const TaskFacts& t, bool fullScan, int failAt,
                     bool failAll, double ownRangeMs, double& worst) {
  worst = 0;
  if (!t.read) {
    return Binding::kUnread;
  }
  if (t.outlived > 0) {
    return Binding::kOutlived;
  }
  const double even = t.lowMs / 8;
  const double evenHigh = t.highMs / 8;
  if (failAll) {
    // No thread can start: whatever ran besides the caller did work that
    // the calling thread had to do.
    worst = t.callerMs / std::max(even, 1e-9);
    return t.callerMs + t.unseenMs >= t.lowMs * (1 - kLeastShare / 8)
               ? Binding::kHeld
               : Binding::kCallerNotAlone;
  }
  if (!fullScan) {
    return Binding::kHeld;
  }
  // The failed start's range is the calling thread's; it may scan more,
  // and a routine may start no more workers after a failed start. Its
  // scan need not be as slow per mask as the workers' are.
  const double callerRange = ownRangeMs > 0 ? std::min(even, ownRangeMs) : even;
  if (failAt >= 0 && t.callerMs < kLeastShare * callerRange) {
    worst = t.callerMs / std::max(even, 1e-9);
    return Binding::kCallerIdle;
  }
  if (t.workers > (failAt >= 0 ? 7 : 8)) {
    return Binding::kThreadCount;
  }
  // After a failed start the calling thread's scan, of any speed, makes up
  // the rest of the process's time, so a worker's share of it bounds
  // nothing: a fast fallback leaves the one or two started workers most of
  // it. The calls where every start succeeds hold the workers to their
  // ranges.
  if (failAt >= 0) {
    return Binding::kHeld;
  }
  for (int i = 0; i < t.workers && i < kShareTasks; ++i) {
    if (t.workerMs[i] > kMostShare * evenHigh) {
      worst = t.workerMs[i] / std::max(even, 1e-9);
      return Binding::kBusyWorker;
    }
  }
  // A thread that came and went between two samples is unseen; the time
  // that no sample showed may be all its own.
  const int unseenWorkers = 8 - t.workers;
  if (unseenWorkers > 0 && t.unseenMs < unseenWorkers * kLeastShare * even) {
    worst = t.unseenMs / unseenWorkers / std::max(even, 1e-9);
    return Binding::kIdleWorker;
  }
  for (int i = 0; i < t.workers && i < kShareTasks; ++i) {
    if (t.workerMs[i] + t.unseenMs < kLeastShare * even) {
      worst = t.workerMs[i] / std::max(even, 1e-9);
      return Binding::kIdleWorker;
    }
  }
  worst = 0;
  return Binding::kHeld;
}

}  // namespace judge
