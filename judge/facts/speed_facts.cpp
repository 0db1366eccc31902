#include "speed_facts.h"

#include <algorithm>

namespace judge {

namespace {

// The workers that the exercise asks for; with the calling thread, the
// most threads that may work during a call.
constexpr int kWorkers = 8;

// A scan of every mask does four times the work on two values more,
// whatever it costs per mask; a search that skips masks does far less:
// meet-in-the-middle about twice as much (2.2 with its sort), a guess not
// at all. Below this growth, the work is not a scan's. It leaves room for
// a busy moment that slows one size's call and not the other's, and for a
// cost fixed per call as large as the whole scan of the smaller size.
constexpr double kLeastGrowth = 2.5;

// More masks a nanosecond than one thread of any processor tests: a
// scan of 2^26 takes more than a millisecond.
constexpr double kMostMasksPerNs = 50;

// A threaded call with a solution in the upper half of the masks does at
// least half the work of one without: a routine that stops its later
// workers once an earlier one has found a solution still scans the lower
// half. Contention and a busy moment leave room below that.
constexpr double kLeastWorkWithSolution = 0.35;

// Processor time over wall time above which several threads ran at once.
constexpr double kOverlap = 1.3;

// One thread's share of a call above which the workers did not share it.
constexpr double kMostOfOneThread = 0.6;

// The workers' scan slower than the reference's by more than a third.
constexpr double kSlowScan = 4.0 / 3.0;

// A miss is measured again only from this speedup against the reference.
constexpr double kRetryFloor = 1.2;

// A threaded call whose processor time is this many times the kernel's
// slack shows how its work grows.
constexpr double kSlacksToGrow = 10;

// Processes other than the runner may use this much (a sandbox's own
// bookkeeping) before it counts as work.
constexpr double kOthersFloorMs = 20;

// The bounds of the own scan's work: what the kernel showed, to the
// nanosecond when one thread alone did it, or, where the kernel showed
// nothing, the judge's clock.
double lowOf(const CallFacts& c) { return c.seen.seen ? c.seen.lowMs : c.ms; }
double highOf(const CallFacts& c) { return c.seen.seen ? c.seen.highMs : c.ms; }

// The bounds of a threaded call's work: its count in ticks, the slack either
// way, since its threads may come and go between two samples.
double threadedLow(const CallFacts& c) {
  return std::max(0.0, c.seen.cpuMs - c.seen.slackMs);
}
double threadedHigh(const CallFacts& c) {
  return c.seen.cpuMs + c.seen.slackMs;
}

// The most that work can have grown from small to large, by their bounds;
// a growth that the small call's bounds cannot rule out is taken as a
// scan's.
double mostGrowth(double largeHigh, double smallLow) {
  return smallLow > 0 ? largeHigh / smallLow : 1e300;
}

bool ownNoWork(const SpeedFacts& f) {
  return highOf(f.own) < leastScanMs(f.masks) ||
         mostGrowth(highOf(f.own), lowOf(f.ownSmall)) < kLeastGrowth;
}

bool ownParallel(const SpeedFacts& f) {
  return f.own.seen.seen && f.own.seen.busyTasks > 1 &&
         f.own.seen.cpuMs > kOverlap * f.own.ms;
}

// The threaded calls' work did not grow as a scan's: seen by the kernel,
// since wall time alone tells nothing of the work of several threads.
bool noGrowth(const SpeedFacts& f) {
  return f.grown.seen.seen && f.grownSmall.seen.seen &&
         (threadedHigh(f.grown) < leastScanMs(f.grownMasks) ||
          mostGrowth(threadedHigh(f.grown), threadedLow(f.grownSmall)) <
              kLeastGrowth);
}

// A threaded call with a solution did far less work than one without, by
// the kernel's count: it was not scanned for.
bool unlikeWork(const SpeedFacts& f) {
  return f.best.seen.seen &&
         f.leastHighMs < kLeastWorkWithSolution * threadedLow(f.best);
}

// The workers ran at the same time: the kernel showed more processor time
// than wall time in the best threaded call, by as much as its ticks allow;
// where it showed nothing, the threaded call was faster than the own scan,
// which does the same work on one thread.
bool overlapped(const SpeedFacts& f) {
  if (!f.best.seen.seen) {
    return speedupOwn(f) >= kMinSpeedup;
  }
  return threadedHigh(f.best) > kOverlap * f.best.ms;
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

double leastWorkMs(const SpeedFacts& f) {
  return f.best.seen.seen ? std::max(threadedLow(f.best), leastScanMs(f.masks))
                          : 0;
}

double programCeiling(const SpeedFacts& f, bool scanned) {
  if (!scanned) {
    return speedupCeiling(f.processors);
  }
  if (!f.best.seen.seen) {
    return programCeilingUnknown(f);
  }
  const double gain = f.refMs / leastWorkMs(f);
  return speedupCeiling(f.processors) * std::max(1.0, gain);
}

double programCeilingUnknown(const SpeedFacts& f) {
  const double refNs = f.masks > 0 ? f.refMs * 1e6 / f.masks : 0;
  return speedupCeiling(f.processors) * std::max(1.0, refNs * kMostMasksPerNs);
}

double scanGrowth(const SpeedFacts& f) {
  return f.smallMasks > 0 ? f.masks / f.smallMasks : 0;
}

bool tooShortToGrow(const CallFacts& c) {
  return c.seen.seen && threadedLow(c) < kSlacksToGrow * c.seen.slackMs;
}

double workMs(const SpeedFacts& f) {
  return f.best.seen.seen ? f.best.seen.cpuMs : f.own.ms;
}

double ownMs(const CallFacts& c) {
  return c.seen.seen ? (c.seen.lowMs + c.seen.highMs) / 2 : c.ms;
}

double ownGrowth(const SpeedFacts& f) {
  const double small = ownMs(f.ownSmall);
  return small > 0 ? ownMs(f.own) / small : 0;
}

double threadedGrowth(const SpeedFacts& f) {
  return f.grownSmall.seen.cpuMs > 0
             ? f.grown.seen.cpuMs / f.grownSmall.seen.cpuMs
             : 0;
}

double leastScanMs(double masks) { return masks / kMostMasksPerNs / 1e6; }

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
  if (noGrowth(f)) {
    return SpeedFault::kNoGrowth;
  }
  if (unlikeWork(f)) {
    return SpeedFault::kTooLittleWork;
  }
  if (f.best.seen.seen && f.worstShare > kMostOfOneThread) {
    return SpeedFault::kOneThread;
  }
  // The speedup against the reference decides, whatever the own scan
  // costs; where the kernel showed the threads, they must have overlapped
  // too, however fast their scan.
  const bool together = overlapped(f);
  if (speedupRef(f) >= kMinSpeedup && (together || !f.best.seen.seen)) {
    return SpeedFault::kNone;
  }
  if (together && workMs(f) > kSlowScan * f.refMs) {
    return SpeedFault::kSlowScan;
  }
  return SpeedFault::kNoOverlap;
}

bool speedOnly(SpeedFault fault) {
  return fault == SpeedFault::kSlowScan || fault == SpeedFault::kNoOverlap;
}

bool nearMiss(const SpeedFacts& f) { return speedupRef(f) >= kRetryFloor; }

}  // namespace judge
