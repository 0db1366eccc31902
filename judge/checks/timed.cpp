#include "timed.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "bound_calls.h"
#include "call_fault.h"
#include "capacity.h"
#include "draws.h"
#include "program_output.h"
#include "sentence_words.h"
#include "speed_facts.h"
#include "timing_values.h"

namespace judge {

namespace {

// As many values as the program's second test: a plain scan takes about
// as long.
constexpr int kN = 26;

// Two values fewer: a quarter of the masks, so that the calls that show how
// the work grows add little to the check's time.
constexpr int kSmallN = kN - 2;

// The most values of a threaded call made to show how the work grows, where
// the calls on kN values are too short to: 64 times their masks, where a
// meet-in-the-middle does 8 times its work, and a scan fast enough to need
// them takes a second.
constexpr int kMostGrowN = kN + 6;

// Values are drawn from -kSpan .. kSpan: wide enough that a draw rarely has
// a zero-sum subset, narrow enough that every sum fits in 32 bits' reach of
// the decoy's construction.
constexpr std::int32_t kSpan = std::int32_t{1} << 28;

// Threaded calls on n values beyond the first two, made only while the
// speed misses: the best of three is what a busy moment leaves a routine.
constexpr int kMoreThreaded = 2;

// An own scan shorter than this is made kShortRepeats more times.
constexpr double kShortMs = 200;
constexpr int kShortRepeats = 2;
constexpr int kAttempts = 3;

// A threaded call faster than the reference by less than this much more
// than the least speedup has the reference timed again: a busy moment
// during its one timing could otherwise carry a routine over the line.
constexpr double kReferenceMargin = 1.25;

int processors() { return usableProcessors(); }

std::string figure(double x, const char* format = "%.2f") {
  char text[32];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

std::string ms(double x) { return figure(x, "%.0f"); }

// Milliseconds with the decimals that a small figure needs.
std::string fine(double x) { return figure(x, x < 10 ? "%.2f" : "%.0f"); }

// The processor time of a threaded call as the kernel showed it, or its
// time on the judge's clock where the kernel showed nothing.
std::string work(const CallFacts& c) {
  return fine(c.seen.seen ? c.seen.cpuMs : c.ms);
}

// "2 processors", "one processor", in lang.
std::string processorsText(Lang lang, int count) {
  return count == 1 ? say(lang, Sentence::kOneProcessor)
                    : say(lang, Sentence::kProcessors, {std::to_string(count)});
}

// The smallest mask below 2^bits of v whose sum is target, by a walk of all
// of them in Gray-code order; 0 if none.
std::uint64_t smallestWithSum(const std::vector<std::int32_t>& v, int bits,
                              std::int64_t target) {
  std::uint64_t best = 0;
  bool found = false;
  std::int64_t sum = 0;
  std::uint64_t mask = 0;
  const std::uint64_t count = std::uint64_t{1} << bits;
  for (std::uint64_t i = 1; i < count; ++i) {
    const int k = __builtin_ctzll(i);
    mask ^= std::uint64_t{1} << k;
    sum += ((mask >> k) & 1) != 0
               ? v[static_cast<std::size_t>(k)]
               : -static_cast<std::int64_t>(v[static_cast<std::size_t>(k)]);
    if (sum == target && (!found || mask < best)) {
      best = mask;
      found = true;
    }
  }
  return best;
}

// The values of one timed call, and its answer.
struct TimedCase {
  contract::Case c;
  std::uint64_t want;
};

// Values of their own for one timed call, drawn like every other call's:
// no answer that the routine kept from an earlier call is this one's, and
// no look at the values tells a call with a solution from one without.
// With solution, the last value cancels a subset of a few of the others,
// of a size drawn too, and kept within the same span, so that the first
// solution lies in the upper half of the masks, where only a scan of that
// far finds it.
TimedCase timedCase(std::mt19937_64& random, bool solution, int n = kN) {
  TimedCase t{{textOf(Sentence::kCaseDrawn), drawFree(random, n, kSpan)}, 0};
  if (!solution) {
    return t;
  }
  std::vector<std::int32_t>& v = t.c.values;
  for (;;) {
    const auto k = static_cast<int>(between(random, 3, 9));
    std::uint64_t subset = 0;
    while (__builtin_popcountll(subset) < k) {
      subset |= std::uint64_t{1}
                << below(random, static_cast<std::uint64_t>(n - 1));
    }
    std::int64_t sum = 0;
    for (int b = 0; b < n - 1; ++b) {
      if (((subset >> b) & 1) != 0) {
        sum += v[static_cast<std::size_t>(b)];
      }
    }
    if (sum != 0 && sum >= -kSpan && sum <= kSpan) {
      v[static_cast<std::size_t>(n - 1)] = static_cast<std::int32_t>(-sum);
      t.want = (std::uint64_t{1} << (n - 1)) | smallestWithSum(v, n - 1, sum);
      return t;
    }
  }
}

// The reference search's time, in ms, on values without a solution: every
// such set takes it the same full scan, so that it is the yardstick of every
// call. Measured once; made again (the least kept) only where a figure
// hangs on it, since a busy moment only ever makes it longer.
struct Reference {
  std::vector<std::int32_t> values;
  double ms = -1;
  int runs = 0;
};

// Times r's scan once more, keeping the least time.
void timeReference(const Caller& caller, Reference& r) {
  const double took = caller.scanMs(caller.context, r.values);
  ++r.runs;
  if (took >= 0 && (r.ms < 0 || took < r.ms)) {
    r.ms = took;
  }
}

// The reference on values drawn from random, timed once.
Reference firstReference(const Caller& caller, std::mt19937_64& random) {
  Reference r{drawFree(random, kN, kSpan)};
  timeReference(caller, r);
  return r;
}

// Whether call's reply on c can be read, with every fault that it showed
// filed on parallelism.
bool settleOnCurrent(Session& s, const contract::Case& c, const Call& call) {
  const Criterion id = Criterion::kParallelism;
  return fileOnCurrent(s, id, classifyCall(seenBy(s, id), c, call));
}

// One call of buscar on t's values in a fresh runner, so that nothing that
// an earlier call left in the routine's process can speed it up, watched
// from outside; false when it went wrong, with the fault reported on
// parallelism. The runner is first called on no values, so that its start
// (through the sandbox, maybe) is neither timed nor counted as its work.
bool timedCall(Session& s, const Caller& caller, const TimedCase& t,
               bool failAll, double limitMs, const std::string& lead,
               CallFacts& facts, int failAt = -1,
               protocol::Pace pace = protocol::kFree, double ownRangeMs = 0) {
  const Lang lang = s.report.lang;
  s.held = false;
  stop(s.plain);
  const contract::Case none{textOf(Sentence::kCaseWarmUp), {}};
  CallRequest ask;
  ask.failAll = failAll;
  ask.failAt = failAt;
  ask.pace = pace;
  ask.limitMs = limitMs;
  const Call warm = caller.buscar(caller.context, s.plain, ask);
  if (!settleOnCurrent(s, none, warm)) {
    return false;
  }
  ask.values = t.c.values;
  ask.observe = true;
  const Call call = caller.buscar(caller.context, s.plain, ask);
  if (!settleOnCurrent(s, t.c, call)) {
    return false;
  }
  const Status printed = at(s.report, Criterion::kParallelism).status;
  if (printed == Status::kFail || printed == Status::kNotChecked) {
    return false;  // it printed
  }
  if (warm.reply.answer != 0 || call.reply.answer != t.want) {
    const bool first = warm.reply.answer != 0;
    fail(s.report, Criterion::kParallelism,
         say(lang, Sentence::kParallelismWrong,
             {std::to_string(first ? 0 : t.c.values.size()),
              std::to_string(s.report.seed), lead,
              hex(first ? warm.reply.answer : call.reply.answer),
              first || t.want == 0 ? say(lang, Sentence::kWantNone)
                                   : hex(t.want)}));
    return false;
  }
  facts = {call.ms, call.observed};
  if (s.unbound.empty()) {
    s.unbound = bindingFault(lang, s.report.seed, ask, t.want != 0,
                             call.observed, ownRangeMs);
  }
  return true;
}

// Folds a threaded call into the facts; with a solution, it counts for the
// work but not for the speed, since a scan may stop at a solution.
void addThreaded(SpeedFacts& f, const CallFacts& call, bool solution) {
  const double share =
      call.seen.cpuMs > 0 ? call.seen.busiestMs / call.seen.cpuMs : 0;
  f.worstShare = std::max(f.worstShare, share);
  f.leastCpuMs = std::min(f.leastCpuMs, call.seen.cpuMs);
  f.leastHighMs = std::min(f.leastHighMs, call.seen.cpuMs + call.seen.slackMs);
  f.othersMs = std::max(f.othersMs, call.seen.othersMs);
  f.mostBusyTasks = std::max(f.mostBusyTasks, call.seen.busyTasks);
  f.byCaller = f.byCaller && call.seen.busiestMain;
  if (!solution && (f.best.ms <= 0 || call.ms < f.best.ms)) {
    f.best = call;
  }
}

// Keeps in kept the own scan of the two that used the less processor time.
void keepLeast(CallFacts& kept, const CallFacts& other) {
  if (ownMs(other) < ownMs(kept)) {
    kept = other;
  }
}

// The threaded calls that the growth of the work is judged on, into f:
// best and small, or, while the larger of the two is too short for the
// kernel's ticks to show its work, a call on two values more each time, up
// to kMostGrowN. false when a call went wrong.
bool growthCalls(Session& s, const Caller& caller, std::mt19937_64& random,
                 double limit, SpeedFacts& f) {
  f.grown = f.best;
  f.grownSmall = f.small;
  f.grownValues = kN;
  while (tooShortToGrow(f.grown) && f.grownValues < kMostGrowN) {
    CallFacts more{};
    if (!timedCall(s, caller, timedCase(random, false, f.grownValues + 2),
                   false, limit, "", more)) {
      return false;
    }
    f.grownSmall = f.grown;
    f.grown = more;
    f.grownValues += 2;
    f.othersMs = std::max(f.othersMs, more.seen.othersMs);
  }
  f.grownMasks = std::ldexp(1.0, f.grownValues) - 1;
  return true;
}

// The timed calls of one attempt: the own scan on n and on n - 2 values,
// then the threaded calls on n, one of which, drawn, holds a solution, and
// one on n - 2; their facts replace the last attempt's in f, whose
// processors, masks and reference time stay. false when a call went wrong.
bool measure(Session& s, const Caller& caller, std::mt19937_64& random,
             SpeedFacts& f) {
  const Lang lang = s.report.lang;
  const double limit = std::max(10000.0, 4 * f.refMs + 2000);
  SpeedFacts fresh{};
  fresh.processors = f.processors;
  fresh.masks = f.masks;
  fresh.smallMasks = f.smallMasks;
  fresh.refMs = f.refMs;
  fresh.leastCpuMs = std::numeric_limits<double>::infinity();
  fresh.leastHighMs = fresh.leastCpuMs;
  f = fresh;
  const std::string failing = say(lang, Sentence::kEveryStartFailing);
  if (!timedCall(s, caller, timedCase(random, false), true, limit, failing,
                 f.own) ||
      !timedCall(s, caller, timedCase(random, false, kSmallN), true, limit,
                 failing, f.ownSmall)) {
    return false;
  }
  // A short own scan is made twice more at each size, the least of each
  // kept: at a few milliseconds, a page fault or a cold cache weighs, and
  // always on the side of more time.
  for (int i = 0; i < kShortRepeats && f.own.ms < kShortMs; ++i) {
    CallFacts again{};
    if (!timedCall(s, caller, timedCase(random, false), true, limit, failing,
                   again)) {
      return false;
    }
    keepLeast(f.own, again);
    if (!timedCall(s, caller, timedCase(random, false, kSmallN), true, limit,
                   failing, again)) {
      return false;
    }
    keepLeast(f.ownSmall, again);
  }
  f.othersMs = std::max(f.own.seen.othersMs, f.ownSmall.seen.othersMs);
  const bool solutionFirst = chance(random, 0.5);
  for (int i = 0; i < 2; ++i) {
    const bool solution = (i == 0) == solutionFirst;
    CallFacts call{};
    if (!timedCall(s, caller, timedCase(random, solution), false, limit, "",
                   call)) {
      return false;
    }
    addThreaded(f, call, solution);
  }
  if (!timedCall(s, caller, timedCase(random, false, kSmallN), false, limit, "",
                 f.small)) {
    return false;
  }
  f.othersMs = std::max(f.othersMs, f.small.seen.othersMs);
  if (!growthCalls(s, caller, random, limit, f)) {
    return false;
  }
  // Which thread scans which range, at a timed size: the calling thread
  // with one start failing, and each worker run to its end before the next
  // starts, so that a range that no thread owns goes to the first. Two
  // calls, since a worker that waits for a start that fails would keep the
  // second's pace from holding. The failed start is one of the eight.
  const int failedStart = static_cast<int>(below(random, 8));
  CallFacts bound{};
  const CallFacts& own = f.ownSmall;
  const double ownRangeMs = (own.seen.seen ? own.seen.lowMs : own.ms) / 8;
  if (!timedCall(s, caller, timedCase(random, false, kSmallN), false, limit, "",
                 bound, failedStart, protocol::kFree, ownRangeMs) ||
      !timedCall(s, caller, timedCase(random, false, kSmallN), false, limit, "",
                 bound, -1, protocol::kAhead)) {
    return false;
  }
  // A miss of speed alone gets more threaded calls, the fastest kept, as
  // the course program's own second test does.
  for (int i = 0; i < kMoreThreaded && speedOnly(speedFault(f)); ++i) {
    CallFacts call{};
    if (!timedCall(s, caller, timedCase(random, false), false, limit, "",
                   call)) {
      return false;
    }
    addThreaded(f, call, false);
  }
  return true;
}

// Whether the facts that found fault show every call to scan the masks,
// with threads and without: the threaded call may then be as fast against
// the reference as the workers' gain on it allows.
bool workScanned(SpeedFault fault) {
  return fault == SpeedFault::kNone || fault == SpeedFault::kOneThread ||
         fault == SpeedFault::kSlowScan || fault == SpeedFault::kNoOverlap;
}

// The per-mask speeds, the growth and the processor times behind a
// verdict, for the log.
std::string speeds(Lang lang, const SpeedFacts& f) {
  return say(lang, Sentence::kParallelismSpeeds,
             {figure(nsPerMask(f, f.best.ms), "%.1f"),
              figure(nsPerMask(f, f.own.ms), "%.1f"),
              figure(nsPerMask(f, f.refMs), "%.1f"), ms(f.best.seen.cpuMs),
              ms(f.best.ms), ms(ownMs(f.own)), ms(f.own.ms),
              processorsText(lang, f.processors)}) +
         '\n' +
         say(lang, Sentence::kParallelismGrowth,
             {std::to_string(kSmallN), std::to_string(kN), figure(ownGrowth(f)),
              std::to_string(f.grownValues - 2), std::to_string(f.grownValues),
              figure(threadedGrowth(f)), figure(scanGrowth(f))});
}

// The sentence for fault, filled from the facts.
std::string speedSentence(Lang lang, const SpeedFacts& f, SpeedFault fault,
                          const std::string& seed) {
  const std::string n = std::to_string(kN);
  const std::string small = std::to_string(kSmallN);
  switch (fault) {
    case SpeedFault::kOtherProcesses:
      return say(lang, Sentence::kOtherProcesses, {ms(f.othersMs), n, seed});
    case SpeedFault::kOwnNoWork:
      return say(lang, Sentence::kOwnScanNoWork,
                 {fine(ownMs(f.own)), n, fine(ownMs(f.ownSmall)), small,
                  figure(ownGrowth(f), "%.1f"), fine(leastScanMs(f.masks))});
    case SpeedFault::kOwnParallel:
      return say(lang, Sentence::kOwnScanParallel,
                 {ms(f.own.seen.cpuMs), ms(f.own.ms),
                  std::to_string(f.own.seen.busyTasks)});
    case SpeedFault::kOtherThreads:
      return say(lang, Sentence::kOtherThreads,
                 {std::to_string(f.mostBusyTasks)});
    case SpeedFault::kNoGrowth:
      return say(
          lang, Sentence::kThreadsNoGrowth,
          {work(f.grown), std::to_string(f.grownValues), seed,
           work(f.grownSmall), std::to_string(f.grownValues - 2),
           figure(threadedGrowth(f), "%.1f"), fine(leastScanMs(f.grownMasks))});
    case SpeedFault::kTooLittleWork:
      return say(lang, Sentence::kTooLittleWork,
                 {fine(f.leastCpuMs), n, seed, work(f.best)});
    case SpeedFault::kOneThread:
      // One busy thread in every threaded call, and that one the caller, as
      // the kernel showed it: no worker ever scanned. A lone busy worker is
      // one thread doing the work of all.
      if (f.mostBusyTasks <= 1 && f.byCaller) {
        return say(lang, Sentence::kSerialWorked);
      }
      return say(lang, Sentence::kOneThreadWorked,
                 {figure(100 * f.worstShare, "%.0f")});
    case SpeedFault::kSlowScan:
      return say(lang, Sentence::kParallelismSlowScan,
                 {ms(f.best.ms), n, seed, ms(workMs(f)),
                  figure(nsPerMask(f, workMs(f)), "%.1f"),
                  figure(nsPerMask(f, f.refMs), "%.1f"), figure(speedupRef(f)),
                  figure(kMinSpeedup, "%.1f")});
    case SpeedFault::kNoOverlap:
    case SpeedFault::kNone:
      break;
  }
  // The speedup against the reference is the one that counts, whatever the
  // own scan costs: a miss names it, and the processor time that shows the
  // workers taking turns.
  return say(lang, Sentence::kParallelismSlow,
             {ms(f.best.ms), n, seed, fine(workMs(f)), ms(f.refMs),
              figure(speedupRef(f)), figure(kMinSpeedup, "%.1f")});
}

// Marks criterion id not judged: the processors give too little now. One
// processor is said as what it is, since there are no others to free.
void notJudged(Report& r, Criterion id) {
  const int count = processors();
  leaveUnjudged(
      r, id,
      count == 1 ? say(r.lang, Sentence::kOneProcessorOnly)
                 : say(r.lang, Sentence::kTimedNotJudged,
                       {figure(r.capacity), processorsText(r.lang, count),
                        figure(kMinSpeedup, "%.1f"), figure(leastCapacity())}));
}

// Marks the program not judged for the reason told under parallelism, once.
void programNotJudged(Report& r) {
  leaveUnjudged(r, Criterion::kProgram,
                say(r.lang, Sentence::kNotJudgedAsTold,
                    {say(r.lang, rowOf(Criterion::kParallelism).title)}));
}

// Whether the machine gives enough to judge speed now; records what it
// gives in the report.
bool machineReady(Report& r, const Caller& caller) {
  // A moment's load passes: measured again, after a pause, before the
  // machine is called busy.
  double best = 0;
  for (int i = 0; i < 3 && best < leastCapacity(); ++i) {
    if (i > 0) {
      const timespec pause{0, 300000000};
      nanosleep(&pause, nullptr);
    }
    best = std::max(best, caller.capacity(caller.context));
  }
  r.capacity = best;
  return best >= leastCapacity();
}

enum class Judged { kPassed, kFailed, kNotJudged };

// Says that try number attempt of the criterion named title begins.
void showTry(const Session& s, Sentence title, int attempt) {
  const Lang lang = s.report.lang;
  showDoing(s, say(lang, Sentence::kTimingTry,
                   {say(lang, title), std::to_string(attempt),
                    std::to_string(kAttempts)}));
}

// The verdict on parallelism from the facts f of attempt number attempt,
// filed in s's report; none when the attempt missed on speed alone, near
// enough to be a busy moment's doing, and another attempt is due: then log,
// which holds what the earlier attempts found, gets this one's.
std::optional<Judged> judgeAttempt(Session& s, const Caller& caller,
                                   const SpeedFacts& f, int attempt,
                                   std::string& log) {
  Report& r = s.report;
  const Criterion id = Criterion::kParallelism;
  const std::string seed = std::to_string(r.seed);
  r.speedupOwn = speedupOwn(f);
  r.speedupRef = speedupRef(f);
  const SpeedFault fault = speedFault(f);
  const std::string figures = speeds(r.lang, f);
  // The rules of the threads are told once the speed holds: a fault of
  // speed names what the figures show first, as it did before they were
  // held at these sizes.
  if (fault == SpeedFault::kNone && !s.unbound.empty()) {
    fail(r, id, s.unbound, log + figures);
    return Judged::kFailed;
  }
  if (fault == SpeedFault::kNone) {
    pass(r, id);
    at(r, id).log = log +
                    say(r.lang, Sentence::kParallelismOk,
                        {figure(speedupOwn(f)), figure(speedupRef(f)), seed}) +
                    '\n' + figures;
    return Judged::kPassed;
  }
  const std::string sentence = speedSentence(r.lang, f, fault, seed);
  const bool again = speedOnly(fault) && attempt < kAttempts && nearMiss(f);
  // A miss of speed on a machine that has become busy is the machine's: it
  // keeps the figures, but no sentence that would blame the routine.
  if (speedOnly(fault) && !machineReady(r, caller)) {
    notJudged(r, id);
    at(r, id).log = figures;
    return Judged::kNotJudged;
  }
  if (!again) {
    fail(r, id, sentence, log + figures);
    return Judged::kFailed;
  }
  log += sentence + '\n' + figures + '\n' +
         say(r.lang, Sentence::kRetry,
             {say(r.lang, Sentence::kCriterionParallelism),
              std::to_string(attempt + 1), std::to_string(kAttempts)}) +
         '\n';
  return std::nullopt;
}

// What bounds the course program's speedup, which its own process prints
// against the reference search: the ceiling against a scan as costly per
// mask as buscar's workers, and what their scan gains on the reference's.
struct ProgramBound {
  double most;     // against the reference
  double ceiling;  // against a scan as costly as the workers'
  double workNs;   // the workers' processor time per mask, at least, when
                   // it is the less; else 0
  double refNs;    // the reference search per mask
  double callMs;   // the processor time of a threaded call on the values
                   // of the program's second test, in the judge's calls
};

// The bound that the facts f of the parallelism check, which found fault,
// set. Where they show a call that did not scan, or a threaded one faster
// than eight workers can be, the reference is the only scan known.
ProgramBound boundOf(const SpeedFacts& f, SpeedFault fault) {
  const double ceiling = speedupCeiling(f.processors);
  const double most = programCeiling(f, workScanned(fault));
  return {most, ceiling,
          most > ceiling && f.best.seen.seen ? nsPerMask(f, leastWorkMs(f)) : 0,
          nsPerMask(f, f.refMs),
          f.best.seen.cpuMs > 0 ? f.best.seen.cpuMs : f.leastCpuMs};
}

// The parallelism check: the facts of up to kAttempts attempts, each one
// judged whole; bound gets what they set for the course program, and ref
// the reference's second timing where the verdict hangs on it.
Judged checkParallelism(Session& s, const Caller& caller, Reference& ref,
                        ProgramBound& bound) {
  std::mt19937_64 random(s.report.seed ^ 0x9e3779b97f4a7c15U);
  SpeedFacts f{};
  f.processors = processors();
  f.masks = std::ldexp(1.0, kN) - 1;
  f.smallMasks = std::ldexp(1.0, kSmallN) - 1;
  f.refMs = ref.ms;
  bound = {programCeilingUnknown(f), speedupCeiling(f.processors), 0,
           nsPerMask(f, f.refMs), 0};
  std::string log;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    showTry(s, Sentence::kCriterionParallelism, attempt);
    if (!measure(s, caller, random, f)) {
      at(s.report, Criterion::kParallelism).log += log;
      return Judged::kFailed;
    }
    if (ref.runs < 2 && speedupRef(f) < kReferenceMargin * kMinSpeedup) {
      timeReference(caller, ref);
      f.refMs = ref.ms;
    }
    bound = boundOf(f, speedFault(f));
    const std::optional<Judged> judged =
        judgeAttempt(s, caller, f, attempt, log);
    if (judged) {
      return *judged;
    }
  }
  return Judged::kFailed;
}

// The first line of text, whole.
std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Fails program when run was ended by the time limit limitMs or by a
// signal, with log and tail as its log; whether it did. A hang or a crash
// that a call of buscar's met first under another criterion (met) is told
// there: the program is then only not checked.
bool programCut(Report& r, const FirstMet& met, const ProgramRun& run,
                double limitMs, const std::string& log,
                const std::string& tail) {
  const Criterion hung = met[static_cast<std::size_t>(Ended::kHung)];
  const Criterion crashed = met[static_cast<std::size_t>(Ended::kSignal)];
  const std::string seconds = std::to_string(static_cast<long>(limitMs / 1000));
  if (run.timedOut && hung != Criterion::kCount) {
    leaveNotChecked(r, Criterion::kProgram,
                    say(r.lang, Sentence::kProgramHungAgain,
                        {seconds, say(r.lang, rowOf(hung).title)}));
    return true;
  }
  if (run.timedOut) {
    fail(r, Criterion::kProgram,
         say(r.lang, Sentence::kProgramTimedOut, {seconds}), log + tail);
    return true;
  }
  if (run.signal != 0) {
    std::string name;
    std::string what;
    signalWords(r.lang, run.signal, name, what);
    if (crashed != Criterion::kCount) {
      leaveNotChecked(r, Criterion::kProgram,
                      say(r.lang, Sentence::kProgramCrashedAgain,
                          {name, what, say(r.lang, rowOf(crashed).title)}));
      return true;
    }
    fail(r, Criterion::kProgram,
         say(r.lang, Sentence::kProgramSignal, {name, what}), log + tail);
    return true;
  }
  return false;
}

// The sentence of a speedup v past bound b, on processors.
std::string impossibleSentence(Lang lang, double v, const ProgramBound& b,
                               int processors) {
  const std::string where = processorsText(lang, processors);
  if (b.workNs <= 0) {
    return say(lang, Sentence::kProgramImpossible,
               {figure(v), where, figure(b.most)});
  }
  return say(lang, Sentence::kProgramImpossibleOwn,
             {figure(v), where, figure(b.ceiling), figure(b.workNs, "%.1f"),
              figure(b.refNs, "%.1f"), figure(b.most)});
}

// Files the verdict on a run whose output v judged as a passing run's:
// passes program, or fails it when the speedup that the routine's own
// process printed is past bound, the scan not done. Whether v passed.
bool programPassed(Report& r, const ProgramVerdict& v,
                   const ProgramBound& bound, const std::string& log,
                   const std::string& tail) {
  if (!v.passed) {
    return false;
  }
  if (!(v.speedup <= bound.most)) {
    fail(r, Criterion::kProgram,
         impossibleSentence(r.lang, v.speedup, bound, processors()),
         log + tail);
    return true;
  }
  r.programSpeedup = v.speedup;
  pass(r, Criterion::kProgram);
  at(r, Criterion::kProgram).log =
      log + say(r.lang, Sentence::kProgramOk, {figure(v.speedup)});
  return true;
}

// The sentence of a run that did not pass: one that failed and said why is
// quoted; one whose third test found buscar's answer wrong says so; one
// that only wrote something else is shown where its output parts from a
// passing run's, as printed by the routine when the program never writes
// that line.
std::string programFault(Lang lang, const ProgramRun& run,
                         const ProgramVerdict& v) {
  const std::string status = std::to_string(run.status);
  const bool saidWhy = run.status != 0 && (v.speedMiss || !run.err.empty());
  if (saidWhy || v.line == 0) {
    return say(lang, Sentence::kProgramFailed, {status, firstLine(run.err)});
  }
  if (v.wrongAnswer) {
    return say(lang, Sentence::kProgramWrongAnswer, {status, v.shown, v.right});
  }
  return say(lang,
             v.foreign ? Sentence::kProgramOutput : Sentence::kProgramDiffers,
             {status, std::to_string(v.line), v.got, v.want});
}

// Run number attempt of the course program, limited to limitMs, judged and
// filed in s; false when it missed test 2's speedup alone and may run again
// (a parallel routine, attempts left), with log, which holds what the
// earlier runs showed, extended.
bool programRun(Session& s, const Caller& caller, double limitMs, int attempt,
                bool parallel, const ProgramBound& bound, std::string& log) {
  Report& r = s.report;
  const std::string path = s.dir + "/tarea";
  const ProgramRun run =
      caller.program(caller.context, s.prefix, path, limitMs);
  if (!run.started) {
    s.internal = "cannot start " + path;
    return true;
  }
  const std::string tail = "\n" + run.out + run.err;
  if (programCut(r, s.firstMet, run, limitMs, log, tail)) {
    return true;
  }
  const ProgramVerdict v = judgeProgram(run.out, run.err, run.status);
  const std::string threads =
      v.passed ? programThreadsFault(r.lang, run.threads, bound.callMs) : "";
  if (!threads.empty()) {
    fail(r, Criterion::kProgram, threads, log + tail);
    return true;
  }
  if (programPassed(r, v, bound, log, tail)) {
    return true;
  }
  const Criterion printed = s.firstMet[kPrintedSlot];
  // The program writes on standard error only when it fails, with status 1.
  const std::string err = run.status == 0 ? "" : run.err;
  if (printed != Criterion::kCount &&
      judgeProgram(programLinesOf(run.out), err, run.status).passed) {
    // What buscar printed is all that differs: told already.
    leaveNotChecked(r, Criterion::kProgram,
                    say(r.lang, Sentence::kNotCheckedPrinted,
                        {say(r.lang, rowOf(printed).title)}));
    return true;
  }
  const std::string sentence = programFault(r.lang, run, v);
  if (v.speedMiss && !machineReady(r, caller)) {
    notJudged(r, Criterion::kProgram);
    // Its times, without the program's own verdict on them, which the
    // machine's load made.
    at(r, Criterion::kProgram).log = run.out;
    return true;
  }
  if (!v.speedMiss || !parallel || attempt == kAttempts) {
    fail(r, Criterion::kProgram, sentence, log + tail);
    return true;
  }
  log += sentence + "\n" +
         say(r.lang, Sentence::kRetry,
             {say(r.lang, Sentence::kCriterionProgram),
              std::to_string(attempt + 1), std::to_string(kAttempts)}) +
         "\n";
  return false;
}

// The course program with the routine: its three tests, its output as a
// passing run's. Run again only when test 2's speedup is all that missed,
// and only when the parallelism check found the workers running together;
// its speedup held to bound.
void checkProgram(Session& s, const Caller& caller, double refMs, bool parallel,
                  const ProgramBound& bound) {
  const double limit = std::max(60000.0, 30 * refMs);
  std::string log;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    showTry(s, Sentence::kCriterionProgram, attempt);
    if (programRun(s, caller, limit, attempt, parallel, bound, log)) {
      return;
    }
  }
}

}  // namespace

void judgeTimed(Session& s, const Caller& caller) {
  Report& r = s.report;
  showDoing(s, say(r.lang, Sentence::kTimingProcessors));
  if (!machineReady(r, caller)) {
    notJudged(r, Criterion::kParallelism);
    programNotJudged(r);
    return;
  }
  std::mt19937_64 random(r.seed);
  showDoing(s, say(r.lang, Sentence::kTimingReference));
  Reference ref = firstReference(caller, random);
  ProgramBound bound{};
  const Judged parallel = checkParallelism(s, caller, ref, bound);
  showDecided(s, Criterion::kParallelism);
  stop(s.plain);
  if (!s.internal.empty()) {
    return;
  }
  if (parallel == Judged::kNotJudged) {
    programNotJudged(r);
    return;
  }
  checkProgram(s, caller, ref.ms, parallel == Judged::kPassed, bound);
}

void judgeTimed(Session& s) { judgeTimed(s, realCaller()); }

}  // namespace judge
