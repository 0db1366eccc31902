// The facts that the timed part gathers about one routine, and the one
// rule that turns them into a fault. The times are the judge's own clock;
// the processor times are what the kernel showed of the runner from outside
// (observe.h). Nothing here comes from the routine's word.
//
// The contract sets the speed of neither the workers nor the calling
// thread's own scan: the speedup that counts is against the reference
// search, as the exercise's, and the work is judged by how it grows with
// the masks, never by what the own scan costs per mask.
#ifndef JUDGE_SPEED_FACTS_H
#define JUDGE_SPEED_FACTS_H

#include "observe.h"

namespace judge {

// The speedup that the exercise demands, against the reference search.
constexpr double kMinSpeedup = 1.5;

// What an honest routine can reach beyond the processors it has: a little,
// from caches and the turbo of a lightly loaded chip, never a multiple.
constexpr double kSpeedupSlack = 1.25;

// One timed call: how long it took and what the kernel saw.
struct CallFacts {
  double ms;      // the judge's clock, around the exchange
  Observed seen;  // the runner's processor time during the call
};

struct SpeedFacts {
  int processors = 1;     // that the runner may use
  double masks = 0;       // candidates of one call: 2^n - 1
  double smallMasks = 0;  // ... of a call on two values fewer
  double refMs = 0;       // the reference search, in the judge's process
  CallFacts own{};        // buscar with every thread start failing
  CallFacts ownSmall{};   // ... on two values fewer
  CallFacts best{};       // the fastest threaded call on values without a
                          // solution: the one that the speedups use
  CallFacts small{};      // a threaded call on two values fewer, without a
                          // solution
  // The threaded calls that the growth is judged on, without a solution:
  // best and small, or, where best is too short for the kernel's ticks to
  // show how its work grows, calls on more values, two apart.
  CallFacts grown{};
  CallFacts grownSmall{};
  int grownValues = 0;     // grown's values; grownSmall's are two fewer
  double grownMasks = 0;   // grown's candidates
  double leastCpuMs = 0;   // the least processor time of any threaded call
  double leastHighMs = 0;  // the most that it can have been: the slack more
  double worstShare = 0;   // the largest share of a threaded call's
                           // processor time that one thread used
  double othersMs = 0;     // the most time of any call spent in processes
                           // of the runner's tree other than the runner
  int mostBusyTasks = 0;   // the most threads that worked in a threaded call
  bool byCaller = true;    // in every threaded call, the calling thread used
                           // the most processor time
};

enum class SpeedFault {
  kNone,            // fast enough, and the facts agree
  kOtherProcesses,  // work done in processes other than the runner
  kOwnNoWork,       // the own scan's work did not grow as a scan's does
  kOwnParallel,     // the own scan ran on several threads at once
  kOtherThreads,    // more threads worked than eight workers and the
                    // caller: threads started behind pthread_create's back
  kNoGrowth,        // the threaded calls' work did not grow as a scan's
  kTooLittleWork,   // a threaded call with a solution used far less
                    // processor time than one without: it was not scanned
  kOneThread,       // one thread did most of a threaded call's work
  kSlowScan,        // the workers overlapped, but their scan is much slower
                    // per mask than the reference's, and the speedup
                    // against it is short
  kNoOverlap,       // the workers did not run at the same time
};

// The processor time of an own scan: what the kernel showed, the middle of
// its bounds, or the judge's clock where it showed nothing.
double ownMs(const CallFacts& c);

// How much a scan's work grows from the small calls to the others: the
// ratio of their masks, about 4.
double scanGrowth(const SpeedFacts& f);

// How much the own scan's processor time grew from ownSmall to own, and the
// threaded calls' from grownSmall to grown.
double ownGrowth(const SpeedFacts& f);
double threadedGrowth(const SpeedFacts& f);

// Whether a threaded call is too short for the kernel's ticks to show how
// its work grows: then the growth is judged on calls with more values.
bool tooShortToGrow(const CallFacts& c);

// The processor time of the work of facts' best threaded call: what the
// kernel showed, or, where it showed nothing, the own scan's time, the
// same work on one thread.
double workMs(const SpeedFacts& f);

// The least processor time that a scan of masks takes on one thread: more
// masks per nanosecond than any processor tests.
double leastScanMs(double masks);

// The speedups of facts' best threaded call.
double speedupOwn(const SpeedFacts& f);
double speedupRef(const SpeedFacts& f);

// The most that eight workers on processors reach against a scan alone.
double speedupCeiling(int processors);

// The least processor time that the workers' scan of f.masks can have
// taken, as the kernel showed it, and never less than any scan takes; 0
// where the kernel showed nothing.
double leastWorkMs(const SpeedFacts& f);

// The most that the course program's speedup, against the reference
// search, can be: the ceiling, times what the workers' scan gains on the
// reference's per mask, by the processor time that the kernel showed of
// them, when it is the faster. scanned: whether the facts show the threaded
// calls to scan every mask; when they do not, the reference is the only
// scan known. Where the kernel showed nothing, as programCeilingUnknown.
double programCeiling(const SpeedFacts& f, bool scanned);

// The course program's bound where nothing is known of buscar's work (no
// call of the parallelism check came back right, or the kernel showed
// nothing): the ceiling, times what a scan as fast as any thread can test
// masks gains on the reference.
double programCeilingUnknown(const SpeedFacts& f);

// Nanoseconds per mask of a call of ms milliseconds over f.masks masks.
double nsPerMask(const SpeedFacts& f, double ms);

// The fault that the facts show, the first in the order of SpeedFault;
// kNone when none. Facts that the kernel could not give (seen false) are
// not held against the routine.
SpeedFault speedFault(const SpeedFacts& f);

// Whether a fault is a matter of speed alone, which a busy moment can cause
// and a new measure can mend, rather than a fact about the work.
bool speedOnly(SpeedFault fault);

// Whether a miss of speed alone is near enough to be a busy moment's doing
// to be measured again: workers that never run together stay far below.
bool nearMiss(const SpeedFacts& f);

}  // namespace judge

#endif
