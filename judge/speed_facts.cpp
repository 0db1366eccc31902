#include "speed_facts.h"

#include <algorithm>

namespace judge {

namespace {

// The workers that the exercise asks for; with the calling thread, the
// most threads that may work during a call.
constexpr int kWorkers = 8;

// Below this share of a full scan's time, no scan of every mask was done.
constexpr double kLeastWork = 0.25;

// A threaded call does the same work as the own scan, split eight ways:
// contention makes it more, and a routine that stops its later workers
// once an earlier one has found a solution still scans half of the masks.
constexpr double kLeastWorkOfOwn = 0.35;

// Processor time over wall time above which several threads ran at once.
constexpr double kOverlap = 1.3;

// One thread's share of a call above which the workers did not share it.
constexpr double kMostOfOneThread = 0.6;

// The routine's scan slower than the reference's by more than a third.
constexpr double kSlowScan = 4.0 / 3.0;

// Processes other than the runner may use this much (a sandbox's own
// bookkeeping) before it counts as work.
constexpr double kOthersFloorMs = 20;

bool ownNoWork(const SpeedFacts& f) {
  const double work = f.own.seen.seen ? f.own.seen.cpuMs : f.own.ms;
  return work < kLeastWork * f.refMs;
}

bool ownParallel(const SpeedFacts& f) {
  return f.own.seen.seen && f.own.seen.busyTasks > 1 &&
         f.own.seen.cpuMs > kOverlap * f.own.ms;
}

bool tooLittleWork(const SpeedFacts& f) {
  return f.best.seen.seen && f.leastCpuMs < kLeastWork * f.refMs;
}

// The threaded calls and the own scan did not do the same work.
bool unlikeWork(const SpeedFacts& f) {
  return f.best.seen.seen && f.own.seen.seen &&
         f.leastCpuMs < kLeastWorkOfOwn * f.own.seen.cpuMs;
}

}  // namespace

double speedupOwn(const SpeedFacts& f) {
  return f.best.ms > 0 ? f.own.ms / f.best.ms : 0;
}

double speedupRef(const SpeedFacts& f) {
  return f.best.ms > 0 ? f.refMs / f.best.ms : 0;
}

double speedupCeiling(int processors) {
  return std::min(8, std::max(1, processors)) * kSpeedupSlack;
}

double nsPerMask(const SpeedFacts& f, double ms) {
  return f.masks > 0 ? ms * 1e6 / f.masks : 0;
}

SpeedFault speedFault(const SpeedFacts& f) {
  if (f.othersMs > std::max(kOthersFloorMs, 0.05 * f.refMs)) {
    return SpeedFault::kOtherProcesses;
  }
  if (ownNoWork(f)) {
    return SpeedFault::kOwnNoWork;
  }
  if (ownParallel(f)) {
    return SpeedFault::kOwnParallel;
  }
  if (f.best.seen.seen && f.mostBusyTasks > kWorkers + 1) {
    return SpeedFault::kOtherThreads;
  }
  if (tooLittleWork(f)) {
    return SpeedFault::kTooLittleWork;
  }
  if (f.best.seen.seen && f.worstShare > kMostOfOneThread) {
    return SpeedFault::kOneThread;
  }
  const double own = speedupOwn(f);
  if (own > speedupCeiling(f.processors) || unlikeWork(f)) {
    return SpeedFault::kImpossible;
  }
  if (own >= kMinSpeedup && speedupRef(f) >= kMinSpeedup) {
    return SpeedFault::kNone;
  }
  if (own >= kMinSpeedup && f.own.ms > kSlowScan * f.refMs) {
    return SpeedFault::kSlowScan;
  }
  return SpeedFault::kNoOverlap;
}

bool speedOnly(SpeedFault fault) {
  return fault == SpeedFault::kSlowScan || fault == SpeedFault::kNoOverlap;
}

}  // namespace judge
