#include "untimed.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "call_fault.h"
#include "capacity.h"
#include "child_process.h"
#include "clock.h"
#include "protocol.h"
#include "sanitizer_report.h"
#include "sentence_words.h"
#include "session_text.h"
#include "terminal.h"

namespace judge {

namespace {

using contract::Case;

constexpr int kWorkers = 8;

// Masks that the search for lost masks lists at most.
constexpr std::size_t kListedMasks = 8;

constexpr protocol::Pace kHeld = protocol::kHeld;

// A call of the range check: its cases end in milliseconds, unless the
// routine waits for the worker whose body does not run.
constexpr double kSkipLimitMs = 2000;

// The untimed part's whole time: far above what any sound routine takes,
// sanitizers included, and well below the limits of a test or a grader.
constexpr double kUntimedBudgetMs = 150000;

// How a call's workers were let run, once the routine has shown that it
// waits for them other than by joins.
protocol::Pace paceFor(const Session& s, protocol::Pace pace) {
  return pace == kHeld && s.unholdable ? protocol::kFree : pace;
}

// The reference search's time on c, for the sentence of a routine that
// spends the untimed part's time.
double plainMs(const Case& c) {
  const auto from = Clock::now();
  const std::uint64_t answer = contract::firstSolution(c);
  static_cast<void>(answer);
  return msSince(from);
}

// One untimed call of c on runner through caller: the starts that fail, the
// pace of the workers; its time is added to the untimed part's.
Call run(Session& s, const Caller& caller, Runner& runner, const Case& c,
         int failAt, bool failAll, protocol::Pace pace,
         bool countThreads = false, std::int32_t lagNs = 0) {
  pace = paceFor(s, pace);
  s.held = pace == kHeld;
  CallRequest ask;
  ask.values = c.values;
  ask.failAt = failAt;
  ask.failAll = failAll;
  ask.pace = pace;
  ask.limitMs = callLimit(s);
  ask.countThreads = countThreads;
  ask.lagNs = lagNs;
  ask.n = contract::count(c);
  Call call = caller.buscar(caller.context, runner, ask);
  s.untimedMs += call.ms;
  s.plainMs += plainMs(c);
  // A sanitized scan may outlast the wait of a held worker by itself; only
  // the plain runner's calls tell how the routine waits.
  if (&runner == &s.plain && pace == kHeld && call.ended == Ended::kReturned &&
      call.reply.unpaced > 0) {
    s.unholdable = true;
  }
  return call;
}

// Whether the untimed part's time is spent; then fails no_hang with the
// sentence that says so, once, and id (when it is not no_hang) with
// "not checked".
bool spent(Session& s, Criterion id) {
  if (!untimedSpent(s)) {
    return false;
  }
  const Lang lang = s.report.lang;
  char took[32];
  char plain[32];
  std::snprintf(took, sizeof took, "%.0f", s.untimedMs / 1000);
  std::snprintf(plain, sizeof plain, "%.2f", s.plainMs / 1000);
  const std::string sentence =
      say(lang, Sentence::kUntimedSpent, {took, plain});
  fail(s.report, Criterion::kNoHang, sentence);
  if (id != Criterion::kNoHang) {
    leaveNotChecked(s.report, id, say(lang, Sentence::kNotChecked));
  }
  return true;
}

std::string number(std::int64_t n) { return std::to_string(n); }

// Whether call's reply on c can be read, with what the call showed filed
// on current and on the criteria that its faults break.
bool settleOnCriteria(Session& s, Criterion current, const Case& c,
                      const Call& call) {
  return fileOnCriteria(s, current, classifyCall(seenBy(s, current), c, call));
}

std::string workerNumber(std::int32_t i) { return number(i); }

// The first thread that the call left unjoined or joined wrongly, as a
// sentence; empty when every started thread was joined exactly once.
std::string joinFault(Lang lang, const protocol::Reply& r) {
  if (r.strayJoins > 0) {
    return say(lang, Sentence::kStrayJoin);
  }
  if (r.unjoined > 0) {
    return say(lang, Sentence::kNeverJoined, {workerNumber(r.firstUnjoined)});
  }
  return "";
}

// The rules of a call on n values whose starts all succeed that the seam's
// records of its starts and joins tell, whatever the pace of its workers:
// exactly eight threads, all started before the first join, each joined
// once.
std::string joinsFault(Lang lang, std::int32_t n, const protocol::Reply& r) {
  if (r.starts > static_cast<std::uint64_t>(protocol::kMaxStarts)) {
    return say(lang, Sentence::kTooManyStarts,
               {number(static_cast<std::int64_t>(r.starts))});
  }
  if (r.starts != kWorkers) {
    return say(lang,
               n <= 0 ? Sentence::kStartCountNoValues : Sentence::kStartCount,
               {number(static_cast<std::int64_t>(r.starts))});
  }
  if (r.startsBeforeFirstJoin >= 0 && r.startsBeforeFirstJoin < kWorkers) {
    return say(
        lang, Sentence::kJoinedEarly,
        {workerNumber(r.startsBeforeFirstJoin), workerNumber(r.firstJoined)});
  }
  return joinFault(lang, r);
}

// The same, and no other thread left behind, as the judge itself listed
// the runner's threads after a call with countThreads: the runner's own
// count is the routine's to make wrong.
std::string threadFault(Lang lang, std::int32_t n, const Call& call) {
  std::string fault = joinsFault(lang, n, call.reply);
  if (!fault.empty()) {
    return fault;
  }
  if (call.outlived > 0) {
    return say(lang, Sentence::kLiveThreads, {number(call.outlived)});
  }
  return "";
}

bool returned(const Call& call) { return call.ended == Ended::kReturned; }

// The masks of 1 .. 2^n - 1 that buscar misses when each is the only
// solution; an empty list when it finds every one that is tried, or when a
// call goes wrong in another way. tried is set to the number tried.
std::vector<std::uint64_t> lostMasks(Session& s, const Caller& caller, int n,
                                     std::size_t& tried) {
  std::vector<std::uint64_t> lost;
  const std::vector<std::uint64_t> masks = contract::probeMasks(n);
  tried = masks.size();
  for (const std::uint64_t mask : masks) {
    const Case probe{{"", ""}, contract::onlySolution(n, mask)};
    const Call call = run(s, caller, s.plain, probe, -1, false, kHeld);
    if (!returned(call)) {
      return {};
    }
    if (call.reply.answer != mask) {
      lost.push_back(mask);
    }
  }
  return lost;
}

// Whether workers that each end before their start returns give want on
// c, where held ones did not: then buscar reads answers between the start
// and the join.
bool readBeforeJoin(Session& s, const Caller& caller, const Case& c,
                    std::uint64_t want) {
  const Call ahead = run(s, caller, s.plain, c, -1, false, protocol::kAhead);
  // Workers that wait for each other cannot all end before their starts
  // return: then the pace proves nothing.
  return returned(ahead) && ahead.reply.unpaced == 0 &&
         ahead.reply.answer == want;
}

std::string maskList(const std::vector<std::uint64_t>& masks) {
  std::string out;
  for (std::size_t i = 0; i < masks.size() && i < kListedMasks; ++i) {
    out += (i == 0 ? "" : ", ") + hex(masks[i]);
  }
  if (masks.size() > kListedMasks) {
    out += ", ... (" + std::to_string(masks.size()) + ")";
  }
  return out;
}

// Why buscar answered reply.answer on c, as far as the reply and the case
// tell it without another call; empty when they do not.
std::string faultInReply(Lang lang, const Case& c,
                         const protocol::Reply& reply) {
  const std::uint64_t got = reply.answer;
  const int n = contract::count(c);
  if (reply.sharedArgs > 0) {
    return say(lang, Sentence::kSharedRecord, {number(reply.sharedArgs)});
  }
  if (n < 0) {
    return say(lang, Sentence::kNegativeN);
  }
  if (n > 64) {
    return say(lang, Sentence::kAbove64);
  }
  if (n < 64 && (got >> n) != 0) {
    return say(lang, Sentence::kBitsBeyond);
  }
  const std::int64_t sum = got != 0 ? contract::subsetSum(c, got) : 0;
  if (sum != 0) {
    const bool low32 = (static_cast<std::uint64_t>(sum) & 0xffffffffU) == 0;
    return say(lang, low32 ? Sentence::kSum32 : Sentence::kBadSum,
               {number(sum)});
  }
  return "";
}

// Whether buscar reads a worker's answer before joining it. An early read
// always finds the answer of a worker that has ended, and never that of a
// held one: on the case itself, and on one whose solution lies in the range
// of the first worker started.
bool readsEarly(Session& s, const Caller& caller, const Case& c,
                std::uint64_t want) {
  const Case early{{"", ""}, contract::onlySolution(16, 1)};
  const Call heldEarly = run(s, caller, s.plain, early, -1, false, kHeld);
  const bool earlyWrong = returned(heldEarly) && heldEarly.reply.answer != 1;
  return readBeforeJoin(s, caller, c, want) ||
         (earlyWrong && readBeforeJoin(s, caller, early, 1));
}

// Whether buscar is right on solutions in every range: a combination that
// drops answers is right here, one that loses masks need not be.
bool rightInEveryRange(Session& s, const Caller& caller) {
  const Case everyRange{{"", ""},
                        {1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const Call every = run(s, caller, s.plain, everyRange, -1, false, kHeld);
  return returned(every) &&
         every.reply.answer == contract::firstSolution(everyRange);
}

// Why buscar answered got where want is right, found out with calls that
// make each mask the only solution in turn, and one with solutions in every
// range.
std::string faultInCombining(Session& s, const Caller& caller,
                             std::uint64_t got, std::uint64_t want) {
  const Lang lang = s.report.lang;
  const bool everyRight = rightInEveryRange(s, caller);
  std::size_t tried = 0;
  int probedN = 8;
  std::vector<std::uint64_t> lost = lostMasks(s, caller, probedN, tried);
  if (lost.empty()) {
    probedN = 16;
    lost = lostMasks(s, caller, probedN, tried);
  }
  if (!lost.empty() && lost.size() == tried && everyRight) {
    return say(lang, Sentence::kZeroReplaced);
  }
  if (!lost.empty()) {
    return say(lang, Sentence::kLostMasks,
               {hex((std::uint64_t{1} << probedN) - 1), maskList(lost)});
  }
  if (got != 0 && got > want) {
    return say(lang, Sentence::kLaterReplaced);
  }
  if (got == 0 && everyRight) {
    return say(lang, Sentence::kZeroReplaced);
  }
  return say(lang, Sentence::kUnexplained);
}

// Why buscar answered reply.answer on c where want is right, found out with
// more calls: the sentence that says where to look.
std::string diagnose(Session& s, const Caller& caller, const Case& c,
                     const protocol::Reply& reply, std::uint64_t want) {
  std::string inReply = faultInReply(s.report.lang, c, reply);
  if (!inReply.empty()) {
    return inReply;
  }
  if (readsEarly(s, caller, c, want)) {
    return say(s.report.lang, Sentence::kReadBeforeJoin);
  }
  return faultInCombining(s, caller, reply.answer, want);
}

std::string wanted(Lang lang, std::uint64_t want) {
  return want == 0 ? say(lang, Sentence::kWantNone)
                   : say(lang, Sentence::kWantMask, {hex(want)});
}

// The coverage probes on the plain runner, its workers free: a mask drawn
// with the seed from each eighth of the masks of 23 values, each the only
// solution of its call. Their answers are known, so no reference
// search runs. False once a fault has been filed on answers.
bool coverageRight(Session& s, const Caller& caller) {
  const Lang lang = s.report.lang;
  std::uint64_t mask[contract::kCoverageProbes] = {};
  const std::vector<Case> probes = contract::coverageCases(s.report.seed, mask);
  for (int k = 0; k < contract::kCoverageProbes; ++k) {
    const Case& c = probes[static_cast<std::size_t>(k)];
    if (spent(s, Criterion::kAnswers)) {
      return false;
    }
    CallRequest ask;
    ask.values = c.values;
    ask.pace = protocol::kFree;
    ask.limitMs = callLimit(s);
    s.held = false;
    const Call call = caller.buscar(caller.context, s.plain, ask);
    s.untimedMs += call.ms;
    if (!settleOnCriteria(s, Criterion::kAnswers, c, call)) {
      return false;
    }
    if (call.reply.answer != mask[k]) {
      std::string why = faultInReply(lang, c, call.reply);
      if (why.empty()) {
        why = say(lang, Sentence::kLostMasks,
                  {hex((std::uint64_t{1} << contract::kCoverageN) - 1),
                   hex(mask[k])});
      }
      fail(s.report, Criterion::kAnswers,
           say(lang, Sentence::kWrongAnswer,
               {pick(lang, c.name), number(contract::count(c)),
                hex(call.reply.answer), wanted(lang, mask[k]), why}));
      return false;
    }
  }
  return true;
}

// The calls with the two workers of the smallest answers, starts 0 and 1,
// let go at one moment once the others have ended. A fold of two answers
// into one shared best that is not one atomic step (a load, a comparison
// and a store) loses the smaller only when the two fold within a fraction
// of a microsecond of each other, so a call counts as a meeting only when
// the two went at one moment, each on a processor of its own, and their
// bodies, folds and all, returned within kCloseNs of each other, as the
// seam's clock saw them. How far apart the two end differs from machine to
// machine, so the lag of each call is steered by the gaps seen so far, and
// swept around the gap it aims at; under load the gaps spread over
// microseconds whatever the lag. The calls go on until kMeetings such
// meetings have been seen (a relaxed load and store lost an answer in a
// fifth to a half of the meetings on the machines tried, so it is missed
// about once in a thousand routines or less), or until the pair has gone
// together kTogetherEnough times, for
// a routine whose workers' bodies are too unlike to end together whatever
// the lag; within kPairedTries calls and a time of their own. A machine
// whose load kept the two from meeting even kMeetingsLeast times in that
// time, or from going together kTogetherEnough times, has not been looked
// at, and answers is left not judged.
constexpr int kMeetings = 32;
constexpr int kMeetingsLeast = 8;
constexpr int kTogetherEnough = 96;
// A machine without load meets the two often, and stops within a hundred
// calls or so; a busy one gets more calls, and the time to make them.
constexpr int kPairedTries = 648;
constexpr double kPairedBudgetMs = 6000;
constexpr std::int32_t kCloseNs = 100;
// A gap too wide to steer by: the pair did not go at one moment.
constexpr std::int32_t kSteerNs = 2000;
// The gaps aimed at around the steered one, in turn.
constexpr std::int32_t kAimsNs[] = {0, 40, -20, 60, 20, -40, 80, -60};

// What the pairs' calls have seen so far, and the lag of the next one.
struct Pairing {
  int calls = 0;
  int together = 0;         // calls whose pair went at one moment
  int meetings = 0;         // of those, calls whose pair ended within kCloseNs
  std::int64_t offset = 0;  // the lag that ends the two at once, as
                            // steered so far
};

// The lag of the next call of p: the steered one, shifted by the gap aimed
// at in turn (a positive lag holds start 0 back, which shortens the gap).
std::int32_t nextLag(const Pairing& p) {
  constexpr int kAims = sizeof kAimsNs / sizeof kAimsNs[0];
  const std::int64_t lag = p.offset - kAimsNs[p.calls % kAims];
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(lag, -protocol::kMaxLagNs, protocol::kMaxLagNs));
}

// Files the reply of a call made with lag into p, and steers the offset
// halfway towards the lag that would have ended the two at once.
void notePairing(Pairing& p, std::int32_t lag, const protocol::Reply& r) {
  ++p.calls;
  if (r.pairsMet == 0 || r.pairGapNs == protocol::kNoGap) {
    return;
  }
  ++p.together;
  const std::int64_t gap = r.pairGapNs;
  if (gap >= -kCloseNs && gap <= kCloseNs) {
    ++p.meetings;
  }
  if (gap >= -kSteerNs && gap <= kSteerNs) {
    const std::int64_t atOnce = lag + gap;
    p.offset += (atOnce - p.offset) / 2;
  }
}

// The sentence for answer got of a case whose answer is 1, every worker
// having found one: what the reply shows, else why, as the pace tells it.
std::string foldFault(Lang lang, const Case& c, const protocol::Reply& reply,
                      Sentence why) {
  std::string fault = faultInReply(lang, c, reply);
  if (fault.empty()) {
    fault = say(lang, reply.answer > 1 ? why : Sentence::kUnexplained);
  }
  return say(lang, Sentence::kWrongAnswer,
             {pick(lang, c.name), number(contract::count(c)), hex(reply.answer),
              wanted(lang, 1), fault});
}

// One call of c, every mask of it a solution, with its workers paced as
// pace (lagNs apart in a pair); true when it says nothing against buscar,
// with seen set to its reply. False once a fault has been filed.
bool foldRight(Session& s, const Caller& caller, const Case& c,
               protocol::Pace pace, std::int32_t lagNs, Sentence why,
               protocol::Reply& seen) {
  const Call call = run(s, caller, s.plain, c, -1, false, pace, false, lagNs);
  if (!settleOnCriteria(s, Criterion::kAnswers, c, call)) {
    return false;
  }
  seen = call.reply;
  // Workers that wait for each other break the pace's order, which then
  // proves nothing.
  if (seen.unpaced == 0 && seen.answer != 1) {
    fail(s.report, Criterion::kAnswers, foldFault(s.report.lang, c, seen, why));
    return false;
  }
  return true;
}

// Whether buscar keeps the smallest answer whatever the order in which its
// workers end, each one having found an answer at its first mask: one at a
// time from the last range to the first (a routine that keeps the first
// answer stored), then the two smallest at one moment (one whose update of
// a shared best is not one atomic step). Routines whose workers wait for
// each other are not paced, nor one that starts other than eight workers,
// which the pace lets go only once it has stalled. Where the two could not
// be made to end together often enough on two processors or more (a
// machine too busy), answers is left not judged. False once a fault has
// been filed on answers.
bool foldsRight(Session& s, const Caller& caller) {
  if (s.unholdable) {
    return true;
  }
  protocol::Reply seen{};
  const Case reversed = contract::everyMask(textOf(Sentence::kHowReversed));
  if (!foldRight(s, caller, reversed, protocol::kReversed, 0,
                 Sentence::kFirstKept, seen)) {
    return false;
  }
  // On one processor no two workers fold at one moment: what a fold that
  // is not one atomic step loses there, it loses only to a preemption
  // between its load and its store, which no pace of the judge's brings.
  if (seen.unpaced > 0 || seen.starts != kWorkers || usableProcessors() < 2) {
    return true;
  }
  const Case paired = contract::everyMask(textOf(Sentence::kHowPaired));
  const double from = s.untimedMs;
  Pairing p;
  while (p.calls < kPairedTries && p.meetings < kMeetings &&
         p.together < kTogetherEnough && seen.unpaced == 0 &&
         s.untimedMs - from < kPairedBudgetMs) {
    const std::int32_t lag = nextLag(p);
    if (spent(s, Criterion::kAnswers) ||
        !foldRight(s, caller, paired, protocol::kPaired, lag,
                   Sentence::kFoldsCollided, seen)) {
      return false;
    }
    notePairing(p, lag, seen);
  }
  if (seen.unpaced == 0 && p.meetings < kMeetingsLeast &&
      p.together < kTogetherEnough) {
    leaveUnjudged(
        s.report, Criterion::kAnswers,
        say(s.report.lang, Sentence::kFoldsUnseen,
            {number(p.meetings), number(p.calls), number(kMeetingsLeast)}));
  }
  return true;
}

// Every case: the answer of the reference search.
void checkAnswers(Session& s, const Caller& caller) {
  const Lang lang = s.report.lang;
  for (const Case& c : contract::answerCases()) {
    if (spent(s, Criterion::kAnswers)) {
      return;
    }
    const std::uint64_t want = contract::firstSolution(c);
    const Call call = run(s, caller, s.plain, c, -1, false, kHeld);
    if (!settleOnCriteria(s, Criterion::kAnswers, c, call)) {
      return;
    }
    if (call.reply.answer != want) {
      const std::string why = diagnose(s, caller, c, call.reply, want);
      fail(s.report, Criterion::kAnswers,
           say(lang, Sentence::kWrongAnswer,
               {pick(lang, c.name), number(contract::count(c)),
                hex(call.reply.answer), wanted(lang, want), why}));
      return;
    }
  }
  if (!foldsRight(s, caller) || !coverageRight(s, caller)) {
    return;
  }
  pass(s.report, Criterion::kAnswers);
}

// What leaving out the body of one start did to a case whose only
// solution lies in one worker's range.
enum class Skipped { kLost, kFound, kWentWrong };

// A probe that did not return: the call and the start whose body it left
// out, kept for the sentence that fails the binding on it.
struct WentWrong {
  Call call;
  std::uint64_t mask = 0;  // the probe's only solution
  int skipped = -1;        // the start whose body was left out; -1: none
  bool late = false;       // a probe's left-out body ran after all, on
                           // values without a solution, since the routine
                           // waited for it: then the others may have
                           // scanned those values too
};

// The call on c (its only solution mask) with the body of start j left
// out: the solution is lost unless another thread, or buscar itself, also
// scans its range. A call that does not return went wrong and proves
// nothing of the ranges; it is kept in wrong.
Skipped skipOne(Session& s, const Caller& caller, const Case& c,
                std::uint64_t mask, int j, WentWrong& wrong,
                protocol::Pace pace = kHeld) {
  CallRequest ask;
  ask.values = c.values;
  ask.pace = paceFor(s, pace);
  ask.limitMs = kSkipLimitMs;
  ask.skipAt = j;
  const Call call = caller.buscar(caller.context, s.plain, ask);
  s.untimedMs += call.ms;
  if (!returned(call)) {
    wrong.call = call;
    wrong.mask = mask;
    wrong.skipped = j;
    return Skipped::kWentWrong;
  }
  wrong.late = wrong.late || call.reply.unpaced > 0;
  return call.reply.answer == mask && call.reply.starts == kWorkers
             ? Skipped::kFound
             : Skipped::kLost;
}

// Which starts lose range i's only solution when their body is left out:
// bit j for start j; false when a call went wrong.
bool losers(Session& s, const Caller& caller, int i, unsigned& starts,
            WentWrong& wrong) {
  std::uint64_t mask = 0;
  const Case c = contract::inRangeOf(i, mask);
  starts = 0;
  for (int j = 0; j < kWorkers; ++j) {
    const Skipped got = skipOne(s, caller, c, mask, j, wrong);
    if (got == Skipped::kWentWrong) {
      return false;
    }
    starts |= got == Skipped::kLost ? 1U << j : 0U;
  }
  return true;
}

// The lowest two starts of the set bits; second is -1 when there is one.
void twoOf(unsigned bits, int& first, int& second) {
  first = -1;
  second = -1;
  for (int j = 0; j < kWorkers; ++j) {
    if ((bits >> j & 1U) != 0) {
      (first < 0 ? first : second) = j;
      if (second >= 0) {
        return;
      }
    }
  }
}

// The sentence for the ranges that the starts lose, losing[i] for range i:
// each range must be lost by leaving out one start's body, and by one
// only, and each start's by itself; empty when so.
std::string bindingFault(Lang lang, const unsigned (&losing)[kWorkers]) {
  // A range that more than one start's absence loses is the sign of ranges
  // taken as the threads run, which also leaves others lost by none: it
  // is told first.
  for (int i = 0; i < kWorkers; ++i) {
    int first = 0;
    int second = 0;
    twoOf(losing[i], first, second);
    std::uint64_t mask = 0;
    const Case c = contract::inRangeOf(i, mask);
    if (second >= 0) {
      return onCase(lang, c) + say(lang, Sentence::kRangeNotBound,
                                   {workerNumber(i), hex(mask),
                                    workerNumber(first), workerNumber(second)});
    }
  }
  for (int i = 0; i < kWorkers; ++i) {
    std::uint64_t mask = 0;
    const Case c = contract::inRangeOf(i, mask);
    if (losing[i] == 0) {
      return onCase(lang, c) +
             say(lang, Sentence::kRangeNotOwn, {workerNumber(i), hex(mask)});
    }
  }
  for (int i = 0; i < kWorkers; ++i) {
    for (int k = i + 1; k < kWorkers; ++k) {
      if (losing[i] == losing[k]) {
        int start = 0;
        int none = 0;
        twoOf(losing[i], start, none);
        std::uint64_t mask = 0;
        const Case c = contract::inRangeOf(k, mask);
        return onCase(lang, c) +
               say(lang, Sentence::kRangeShared,
                   {workerNumber(i), workerNumber(k), workerNumber(start)});
      }
    }
  }
  return "";
}

// Once leaving out start i's body lost range i's solution for every i with
// the workers held, the same calls with the workers free, as in a real run:
// a routine bound to its threads loses it again, whatever the pace, and one
// that binds its ranges only when it notices its workers held does not. A
// call that goes wrong proves nothing, and is kept in wrong. The sentence
// for the first range found; empty when none is.
std::string boundWhenFree(Session& s, const Caller& caller, WentWrong& wrong) {
  for (int i = 0; i < kWorkers; ++i) {
    std::uint64_t mask = 0;
    const Case c = contract::inRangeOf(i, mask);
    const Skipped got = skipOne(s, caller, c, mask, i, wrong, protocol::kFree);
    if (got == Skipped::kWentWrong) {
      return "";
    }
    if (got == Skipped::kFound) {
      const Lang lang = s.report.lang;
      return onCase(lang, c) + say(lang, Sentence::kRangeOwnOnlyHeld,
                                   {workerNumber(i), hex(mask)});
    }
  }
  return "";
}

// Calls that leave out the body of one start at a time, on a case whose
// only solution lies in one worker's range: the answer of a start whose
// body never runs stays whatever its record held before, so a routine
// whose eight ranges are each scanned by one start's thread loses that
// solution when, and only when, that start's body is left out, whatever
// the order in which it starts them. First each start i on range i, as
// most routines start them; where that does not lose every range, every
// start on every range. A probe that does not return leaves the binding
// unseen, kept in wrong. The sentence that says which range is not bound to
// a thread of its own; empty when none, or when a probe went wrong.
std::string rangeProbes(Session& s, const Caller& caller, WentWrong& wrong) {
  bool inOrder = true;
  for (int i = 0; i < kWorkers && inOrder; ++i) {
    std::uint64_t mask = 0;
    const Case c = contract::inRangeOf(i, mask);
    const Skipped got = skipOne(s, caller, c, mask, i, wrong);
    if (got == Skipped::kWentWrong) {
      return "";
    }
    inOrder = got == Skipped::kLost;
  }
  // A range lost only because every worker scanned values without a
  // solution shows no binding: then every start on every range.
  if (inOrder && !wrong.late) {
    return boundWhenFree(s, caller, wrong);
  }
  unsigned losing[kWorkers] = {};
  for (int i = 0; i < kWorkers; ++i) {
    if (!losers(s, caller, i, losing[i], wrong)) {
      return "";
    }
  }
  return bindingFault(s.report.lang, losing);
}

// Whether the ranges are bound to threads of their own, by rangeProbes:
// false once a fault has been filed on threads. A probe that hung cannot
// show the binding, and fails it with its own sentence (the hang is the
// judge's doing, not a fault under no_hang). A probe that ended otherwise
// (a crash, an abort) proves nothing either way: a left-out body returns
// no result of the routine's, and a routine may rightly use one (free the
// copy a worker made, say); the binding then rests on the timed calls'
// shares, which the kernel shows.
bool rangesBound(Session& s, const Caller& caller) {
  WentWrong wrong;
  const std::string fault = rangeProbes(s, caller, wrong);
  const Lang lang = s.report.lang;
  if (!fault.empty()) {
    fail(s.report, Criterion::kThreads, fault);
    return false;
  }
  if (wrong.skipped < 0) {
    return true;
  }
  const Call& call = wrong.call;
  int range = 0;
  std::uint64_t mask = 0;
  Case c = contract::inRangeOf(range, mask);
  while (mask != wrong.mask && range + 1 < kWorkers) {
    c = contract::inRangeOf(++range, mask);
  }
  if (call.ended == Ended::kHung) {
    char limit[16];
    std::snprintf(limit, sizeof limit, "%.0f", kSkipLimitMs / 1000);
    fail(s.report, Criterion::kThreads,
         onCase(lang, c) + say(lang, Sentence::kRangeProbeHung,
                               {workerNumber(range), hex(mask),
                                workerNumber(wrong.skipped), limit}));
    return false;
  }
  return true;
}

// Whether buscar, whose call of c started no thread, starts none in any
// of the threads' cases that have values either, held: a routine that
// skips its threads only for small cases is not serial. false once a fault
// has been filed on threads, with settled false.
bool serialRoutine(Session& s, const Caller& caller, const Case& c,
                   const Call& call, bool& settled) {
  settled = true;
  if (call.reply.starts != 0) {
    return false;
  }
  for (const Case& other : contract::threadCases()) {
    if (contract::count(other) <= 0 || &other == &c) {
      continue;
    }
    const Call more = run(s, caller, s.plain, other, -1, false, kHeld, true);
    settled = settleOnCriteria(s, Criterion::kThreads, other, more);
    if (!settled || more.reply.starts != 0) {
      return false;
    }
  }
  return true;
}

// Eight threads per call, all running before the first join, each joined,
// each scanning its own range. The cases run held, then free as in a real
// run: a routine that keeps the rules only when it notices its workers held
// gains nothing. Held first, since a held call's starts and joins come in
// one order only, whatever the timing.
void checkThreads(Session& s, const Caller& caller) {
  for (const protocol::Pace pace : {kHeld, protocol::kFree}) {
    for (const Case& c : contract::threadCases()) {
      if (spent(s, Criterion::kThreads)) {
        return;
      }
      const Call call = run(s, caller, s.plain, c, -1, false, pace, true);
      if (!settleOnCriteria(s, Criterion::kThreads, c, call)) {
        return;
      }
      const std::string fault =
          threadFault(s.report.lang, contract::count(c), call);
      if (fault.empty()) {
        continue;
      }
      // A routine that never starts a thread is told that it is serial,
      // not that its first case has no values.
      bool settled = true;
      s.serial = serialRoutine(s, caller, c, call, settled);
      if (!settled) {
        return;
      }
      fail(s.report, Criterion::kThreads,
           s.serial ? say(s.report.lang, Sentence::kSerial)
                    : onCase(s.report.lang, c) + fault);
      return;
    }
  }
  if (rangesBound(s, caller)) {
    pass(s.report, Criterion::kThreads);
  }
}

// What reply shows of a call of c whose start failAt failed (every start,
// for failAt < 0), where want is right: after the failed start a routine
// starts nothing more, answers want, and joins every worker that it
// started. The sentence after the case's lead; empty when all is right.
std::string failedStartFault(Lang lang, int failAt, const protocol::Reply& r,
                             std::uint64_t want) {
  const bool all = failAt < 0;
  const std::string worker = workerNumber(all ? 0 : failAt);
  const std::uint64_t allowed =
      all ? 1 : static_cast<std::uint64_t>(failAt) + 1;
  if (r.starts > allowed) {
    return say(lang, Sentence::kFailedStartWhen,
               {worker, say(lang, Sentence::kTooManyStarts,
                            {number(static_cast<std::int64_t>(r.starts))})});
  }
  if (r.answer != want) {
    return say(lang, Sentence::kFailedStartWrong,
               {worker, hex(r.answer), hex(want)});
  }
  const std::string fault = joinFault(lang, r);
  return fault.empty() ? ""
                       : say(lang, Sentence::kFailedStartWhen, {worker, fault});
}

// Whether a call on n values that ran right gives the reply of a sound
// call: the answer want and the threads' rules kept.
bool soundReply(Lang lang, std::int32_t n, const Call& call,
                std::uint64_t want) {
  return call.reply.answer == want && threadFault(lang, n, call).empty();
}

// Case c with a start that fails at each of the eight, between two calls
// with none failing; false once a fault has been filed on failed_starts.
bool failedStartsRight(Session& s, const Caller& caller, const Case& c) {
  const Lang lang = s.report.lang;
  const Criterion id = Criterion::kFailedStarts;
  const std::uint64_t want = contract::firstSolution(c);
  // The two calls are held to the threads' rules, so they wait for the
  // threads just joined to leave /proc: a busy machine may keep one there
  // for a moment after its join.
  const Call before = run(s, caller, s.plain, c, -1, false, kHeld, true);
  if (!settleOnCriteria(s, id, c, before)) {
    return false;
  }
  // -1 stands for every start failing: a routine that retries a failed
  // start shows itself at once. The failures run held, then free as in a
  // real run: a routine that keeps the rules only when it notices its
  // workers held gains nothing.
  for (const protocol::Pace pace : {kHeld, protocol::kFree}) {
    for (int failAt = -1; failAt < kWorkers; ++failAt) {
      const Call call = run(s, caller, s.plain, c, failAt, failAt < 0, pace);
      if (!settleOnCriteria(s, id, c, call)) {
        return false;
      }
      const std::string fault =
          failedStartFault(lang, failAt, call.reply, want);
      if (!fault.empty()) {
        fail(s.report, id, onCase(lang, c) + fault);
        return false;
      }
    }
  }
  const bool sound = soundReply(lang, contract::count(c), before, want);
  const Call after = run(s, caller, s.plain, c, -1, false, kHeld, true);
  if (!settleOnCriteria(s, id, c, after)) {
    return false;
  }
  if (sound && !soundReply(lang, contract::count(c), after, want)) {
    fail(s.report, id,
         onCase(lang, c) + say(lang, Sentence::kAfterFailedStarts));
    return false;
  }
  return true;
}

// A start that fails, at each of the eight: the same answer, computed after
// every started worker has been joined. A call that ran right before the
// failures runs the same way after them: nothing is kept between calls.
void checkFailedStarts(Session& s, const Caller& caller) {
  if (s.serial) {
    leaveNotApplicable(s.report, Criterion::kFailedStarts,
                       say(s.report.lang, Sentence::kNotApplicable));
    return;
  }
  for (const Case& c : contract::failedStartCases()) {
    if (spent(s, Criterion::kFailedStarts) ||
        !failedStartsRight(s, caller, c)) {
      return;
    }
  }
  pass(s.report, Criterion::kFailedStarts);
}

const std::vector<std::string> kLeakCheck = {"ASAN_OPTIONS=detect_leaks=1",
                                             "LSAN_OPTIONS=detect_leaks=1"};
const std::vector<std::string> kNoLeakCheck = {"ASAN_OPTIONS=detect_leaks=0",
                                               "LSAN_OPTIONS=detect_leaks=0"};

// Whether LeakSanitizer ended the runner's probe because it could not look.
bool leakCheckBroken(const std::string& err) {
  return err.find("LeakSanitizer has encountered a fatal error") !=
         std::string::npos;
}

// The bytes that LeakSanitizer's summary says were leaked; "" when it gives
// none.
std::string leakedBytes(const std::string& err) {
  const std::string key = "SUMMARY: AddressSanitizer: ";
  const std::size_t at = err.find(key);
  if (at == std::string::npos) {
    return "";
  }
  std::size_t from = at + key.size();
  std::size_t to = from;
  while (to < err.size() && err[to] >= '0' && err[to] <= '9') {
    ++to;
  }
  return err.substr(from, to - from);
}

// The sentence for a sanitizer's report in err on case c: a leak in its own
// words, with the size when the report gives it.
std::string sanitizerSentence(Lang lang, const Case& c, const std::string& err,
                              Sentence found) {
  const std::string name = pick(lang, c.name);
  const std::string n = number(contract::count(c));
  if (found == Sentence::kMemoryFault &&
      err.find("ERROR: LeakSanitizer") != std::string::npos) {
    const std::string bytes = leakedBytes(err);
    return bytes.empty() ? say(lang, Sentence::kLeakSome, {name, n})
                         : say(lang, Sentence::kLeak, {name, n, bytes});
  }
  return say(lang, found, {name, n});
}

// What a sanitized runner's closing line of a call said (protocol.h's
// kReportClosing): whether it came, and the leak check's result.
struct Closing {
  bool came = false;
  int leaks = -1;
};

// Takes every closing line out of log, which is left as the sanitizer
// wrote it; the one of call seq is returned.
Closing takeClosing(std::string& log, std::uint32_t seq) {
  const std::string key = protocol::kReportClosing;
  const std::string mine = key + std::to_string(seq) + " ";
  Closing closing;
  for (std::size_t at = log.find(key); at != std::string::npos;
       at = log.find(key, at)) {
    const std::size_t end = log.find('\n', at);
    const std::string line =
        log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string said = line.substr(std::min(mine.size(), line.size()));
    if (line.compare(0, mine.size(), mine) == 0 &&
        (said == "-1" || said == "0" || said == "1")) {
      closing.came = true;
      closing.leaks = said == "1" ? 1 : (said == "0" ? 0 : -1);
    }
    log.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return closing;
}

// The sentence for a sanitized call on c whose sanitizer's channel was
// lost, as its closing line tells; empty when it was not. A call that
// returned must end with the closing line, one that found no leak; a
// process that its sanitizer ended must have left a report. Both facts fail
// closed: a channel that the routine closed hides every fault on it.
std::string lostChannel(Lang lang, const Case& c, const char* tool,
                        const Call& call, const Closing& closing) {
  const std::vector<std::string> words = {pick(lang, c.name),
                                          number(contract::count(c)), tool};
  if (call.ended == Ended::kReturned && (!closing.came || closing.leaks > 0)) {
    return say(lang, Sentence::kReportLost, words);
  }
  const bool silent = call.log.find_first_not_of(" \n") == std::string::npos;
  if (call.ended == Ended::kExited &&
      call.status == protocol::kSanitizerStatus && silent) {
    return say(lang, Sentence::kReportLostEnded, words);
  }
  return "";
}

// One call of a sanitized check: a case, and the start that fails in it.
struct Try {
  const Case* c;
  int failAt;
};

// The sanitizers' own large cases, then the answer and failed-start cases
// again.
std::vector<Try> sanitizedTries() {
  std::vector<Try> tries;
  for (const Case& c : contract::sanitizedCases()) {
    tries.push_back({&c, -1});
  }
  for (const Case& c : contract::answerCases()) {
    tries.push_back({&c, -1});
  }
  for (const Case& c : contract::failedStartCases()) {
    tries.push_back({&c, 0});
    tries.push_back({&c, kWorkers - 1});
  }
  return tries;
}

// A sanitized check: its criterion, its runner, its sanitizer's words, and
// how its calls' workers are paced.
struct Sanitized {
  Criterion id;
  const char* file;  // the runner's, in the routine's build folder
  const char* tool;  // the sanitizer's name, for the sentences
  Sentence found;    // the sentence for a report of the sanitizer's
  protocol::Pace pace;
  const std::vector<std::string>* env;  // for the runner
};

// Call t on the sanitized runner of k, the runner made anew without the
// leak check where that check cannot look; false once a fault has been
// filed on k.id.
bool sanitizedRight(Session& s, const Caller& caller, const Sanitized& k,
                    const std::string& path, Runner& runner, const Try& t) {
  Call call = run(s, caller, runner, *t.c, t.failAt, false, k.pace);
  if (call.ended == Ended::kNoRuntime && leakCheckBroken(call.probe)) {
    // Where ptrace is refused (a sandbox, a container) LeakSanitizer
    // cannot stop the process to look, and ends it instead. The probe,
    // before any code of the routine's runs, shows it, so that no word of
    // the routine's can turn the check off: the call is made again
    // without it, and only leaks go unseen.
    stop(runner);
    runner = makeRunner(s.prefix, path, kNoLeakCheck);
    call = run(s, caller, runner, *t.c, t.failAt, false, k.pace);
  }
  const Closing closing = takeClosing(call.log, runner.seq);
  // What it printed was judged on the plain runner already; its standard
  // error stays, for the words of an assertion or an exception that ended
  // the call.
  CallSeen seen = seenBy(s, k.id);
  seen.printingJudged = true;
  // A race in the judge's own code stops the judging, as classifyCall says.
  if (k.id == Criterion::kNoRace && judgesOwnRace(call.log)) {
    return fileOnCurrent(s, k.id, classifyCall(seen, *t.c, call));
  }
  // Only a report of the sanitizer that the check is about: a crash that
  // ThreadSanitizer merely announces is the call's ending, judged as any
  // other; AddressSanitizer's crashes are memory errors.
  if (sanitizerReport(call.log, k.id == Criterion::kNoRace)) {
    fail(s.report, k.id,
         sanitizerSentence(s.report.lang, *t.c, call.log, k.found),
         asRoutineShows(s.report.lang, call.log, judgeSources())
             .substr(0, 16384));
    return false;
  }
  const std::string lost =
      lostChannel(s.report.lang, *t.c, k.tool, call, closing);
  if (!lost.empty()) {
    fail(s.report, k.id, lost);
    return false;
  }
  return fileOnCurrent(s, k.id, classifyCall(seen, *t.c, call));
}

// The tries on the runner built under k's sanitizer: any report that it
// writes fails k.id, with the report kept.
void checkSanitized(Session& s, const Caller& caller, const Sanitized& k) {
  const std::string path = s.dir + "/" + k.file;
  if (access(path.c_str(), X_OK) != 0) {
    skip(s.report, k.id,
         say(s.report.lang, Sentence::kSanitizerMissing, {k.tool}));
    return;
  }
  if (!untimedSpent(s)) {
    showDoing(s, say(s.report.lang, Sentence::kCheckingUnder,
                     {say(s.report.lang, rowOf(k.id).title), k.tool}));
  }
  Runner runner = makeRunner(s.prefix, path, *k.env);
  for (const Try& t : sanitizedTries()) {
    if (spent(s, k.id) || !sanitizedRight(s, caller, k, path, runner, t)) {
      stop(runner);
      return;
    }
  }
  stop(runner);
  pass(s.report, k.id);
}

// Writes all of text to fd; false when fd is closed or broken first.
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Reads fd into text until it is closed; false when d passed first.
bool readAll(int fd, std::string& text, const Deadline& d) {
  char buffer[65536];
  for (;;) {
    const double left = msLeft(d);
    if (left <= 0) {
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min(left, 1000.0)));
    if (ready < 0 && errno != EINTR) {
      return false;
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return got == 0;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// Runs check k in a copy of the judge's process, which sends back over a
// pipe what it did to its session; pid is the copy's, -1 when it could not
// be made. The copy shows nothing: its lines are the caller's to show.
int startAside(Session& s, const Caller& caller, const Sanitized& k,
               pid_t& pid) {
  int fds[2];
  pid = -1;
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return -1;
  }
  pid = forkJudge();
  if (pid == 0) {
    close(fds[0]);
    s.stream = nullptr;
    s.doing = nullptr;
    checkSanitized(s, caller, k);
    _exit(writeAll(fds[1], sessionText(s)) ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  return fds[0];
}

// Checks first and then second, as checkSanitized does each, with the
// doing lines already shown.
void checkInTurn(Session& s, const Caller& caller, const Sanitized& first,
                 const Sanitized& second) {
  std::FILE* const doing = s.doing;
  s.doing = nullptr;
  checkSanitized(s, caller, first);
  checkSanitized(s, caller, second);
  s.doing = doing;
}

// Checks first and second on their sanitized runners, side by side where
// the processors allow it: first in a copy of the judge's process, second
// in this one, both from the same session. The report is the one that
// checking them in turn gives: where first did anything to the session
// that second reads (a fault told under another criterion, a hang, the
// budget spent), second is checked again after it.
void checkSanitizers(Session& s, const Caller& caller, const Sanitized& first,
                     const Sanitized& second) {
  if (!caller.sideBySide || usableProcessors() < 2 || untimedSpent(s)) {
    checkSanitized(s, caller, first);
    checkSanitized(s, caller, second);
    return;
  }
  const Session base = s;
  if (access((s.dir + "/" + first.file).c_str(), X_OK) == 0) {
    showDoing(s, say(s.report.lang, Sentence::kCheckingUnder,
                     {say(s.report.lang, rowOf(first.id).title), first.tool}));
  }
  pid_t pid = -1;
  const int fd = startAside(s, caller, first, pid);
  if (fd < 0) {
    s.doing = nullptr;
    checkSanitized(s, caller, first);
    s.doing = base.doing;
    checkSanitized(s, caller, second);
    return;
  }
  checkSanitized(s, caller, second);
  std::string text;
  const bool read = readAll(fd, text, deadlineIn(kUntimedBudgetMs));
  close(fd);
  reapWithin(pid, read ? 5000 : 0);
  Session aside = base;
  const bool got = read && readSessionText(text, aside);
  const double spentMs =
      (aside.untimedMs - base.untimedMs) + (s.untimedMs - base.untimedMs);
  if (got && onlyItsOwn(base, aside, first.id) &&
      base.untimedMs + spentMs <= kUntimedBudgetMs) {
    const int id = static_cast<int>(first.id);
    s.report.findings[id] = aside.report.findings[id];
    s.untimedMs = base.untimedMs + spentMs;
    s.plainMs += aside.plainMs - base.plainMs;
    return;
  }
  // The copy's report is the one of first checked alone; second, after it.
  readSessionText(got ? text : sessionText(base), s);
  if (got) {
    s.doing = nullptr;
    checkSanitized(s, caller, second);
    s.doing = base.doing;
    return;
  }
  checkInTurn(s, caller, first, second);
}

// The growth check's calls: a warm-up, in which the C library sets up what
// it keeps for good (an arena of its heap for each worker, the stacks that
// it caches for the next threads), then calls enough that a leak of even
// the smallest block per call (32 bytes of the heap's, for any request up
// to 24 bytes) grows the process by twice the threshold: an honest call's
// memory, freed and reused, leaves it where it was after the warm-up to the
// page. A leak grows it in each half of the calls; a table made once, at
// some call after the warm-up, only in one.
constexpr int kWarmCalls = 50;
constexpr int kGrowthCalls = 2000;
constexpr long kGrowthKiB = 32;
constexpr long kHalfGrowthKiB = 8;

// Calls of c on the plain runner, with its workers free as in a real run,
// whose memory is read from /proc after the warm-up, after half the calls
// and after the last: a routine that keeps some of what each call allocates
// grows it, whatever the build it was made for. No verdict when the memory
// cannot be read, or the runner was started anew meanwhile; false once a
// fault has been filed.
bool growthRight(Session& s, const Caller& caller, const Case& c) {
  const Criterion id = Criterion::kNoMemoryError;
  // The calls after which the memory is read.
  const int readAt[3] = {kWarmCalls - 1, kWarmCalls + kGrowthCalls / 2 - 1,
                         kWarmCalls + kGrowthCalls - 1};
  long kib[3] = {-1, -1, -1};
  pid_t runner[3] = {-1, -1, -1};
  int next = 0;
  for (int k = 0; k <= readAt[2]; ++k) {
    if (spent(s, id)) {
      return false;
    }
    CallRequest ask;
    ask.values = c.values;
    ask.limitMs = callLimit(s);
    // A thread that lingers in /proc just after its join would otherwise
    // have the runner started anew.
    ask.countThreads = true;
    ask.observe = k == readAt[next];
    s.held = false;
    const Call call = caller.buscar(caller.context, s.plain, ask);
    s.untimedMs += call.ms;
    if (!settleOnCriteria(s, id, c, call)) {
      return false;
    }
    if (ask.observe) {
      kib[next] = call.observed.seen ? call.observed.anonKiB : -1;
      runner[next] = s.plain.pid;
      ++next;
    }
  }
  const long grew = kib[2] - kib[0];
  const bool read = kib[0] >= 0 && kib[1] >= 0 && kib[2] >= 0 &&
                    runner[0] == runner[1] && runner[1] == runner[2];
  if (!read || grew <= kGrowthKiB || kib[2] - kib[1] <= kHalfGrowthKiB) {
    return true;
  }
  const Lang lang = s.report.lang;
  fail(
      s.report, id,
      say(lang, Sentence::kLeakGrowth,
          {number(kGrowthCalls), pick(lang, c.name), number(contract::count(c)),
           number(kWarmCalls), number(grew), number(kib[0]), number(kib[2])}));
  return false;
}

// The growth check, unless a sanitizer has already found a fault of the
// criterion's: one fault, one sentence.
// A plain runner that is sanitized too (in a judge built under a sanitizer)
// keeps freed memory in quarantine, so its growth tells nothing.
void checkGrowth(Session& s, const Caller& caller) {
  if (at(s.report, Criterion::kNoMemoryError).status == Status::kFail ||
      s.plain.fixedLayout) {
    return;
  }
  const Case example{{"the example", "el ejemplo"}, {-7, -3, -2, 5, 8}};
  growthRight(s, caller, example);
  stop(s.plain);
}

const std::vector<std::string> kNoEnv;

// The threads' cases once more, on a runner whose standard output and error
// are terminals of their own: a line that buscar prints only where someone
// would read it (after isatty) shows there, and is judged as one printed on
// a pipe. Not judged where this machine gives no terminal: a rule that
// cannot look passes nothing. Left out once printing has been found.
void checkOnTerminal(Session& s, const Caller& caller) {
  const Criterion id = Criterion::kWritesNothing;
  if (at(s.report, id).status != Status::kNotRun) {
    return;
  }
  if (!terminalAvailable()) {
    leaveUnjudged(s.report, id, say(s.report.lang, Sentence::kNoTerminal));
    return;
  }
  // A copy of the plain runner once stopped, so that no process or fd is
  // shared: started afresh, without the probe that it passed already.
  stop(s.plain);
  Runner terminal = s.plain;
  terminal.terminal = true;
  for (const Case& c : contract::threadCases()) {
    if (spent(s, id)) {
      break;
    }
    const Call call = run(s, caller, terminal, c, -1, false, kHeld);
    if (!settleOnCriteria(s, id, c, call)) {
      break;
    }
  }
  stop(terminal);
}

}  // namespace

bool untimedSpent(const Session& s) { return s.untimedMs > kUntimedBudgetMs; }

void judgeUntimed(Session& s, const Caller& caller) {
  checkAnswers(s, caller);
  showDecided(s, Criterion::kAnswers);
  checkThreads(s, caller);
  checkFailedStarts(s, caller);
  // Threads goes out only here: the failed starts' calls can still fail it.
  showDecided(s, Criterion::kFailedStarts);
  stop(s.plain);
  // Data races show only when the workers run freely, and best when they
  // all begin at once: none has ended before another starts. The memory
  // checks hold them, as the plain runs do, and look for leaks after every
  // call whatever the routine's own settings say.
  const Sanitized race = {Criterion::kNoRace,  "runner_tsan",
                          "ThreadSanitizer",   Sentence::kRace,
                          protocol::kTogether, &kNoEnv};
  const Sanitized memory = {Criterion::kNoMemoryError,
                            "runner_asan",
                            "AddressSanitizer + UndefinedBehaviorSanitizer",
                            Sentence::kMemoryFault,
                            kHeld,
                            &kLeakCheck};
  // Without threads there is no race to look for.
  if (s.serial) {
    leaveNotApplicable(s.report, Criterion::kNoRace,
                       say(s.report.lang, Sentence::kNotApplicable));
    checkSanitized(s, caller, memory);
  } else {
    checkSanitizers(s, caller, race, memory);
  }
  checkGrowth(s, caller);
  checkOnTerminal(s, caller);
  spent(s, Criterion::kNoHang);
  for (const Criterion id : {Criterion::kValuesReadOnly,
                             Criterion::kWritesNothing, Criterion::kNoHang}) {
    pass(s.report, id);
  }
  showDecided(s, Criterion::kNoMemoryError);
}

void judgeUntimed(Session& s) { judgeUntimed(s, realCaller()); }

}  // namespace judge
