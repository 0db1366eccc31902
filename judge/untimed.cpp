#include "untimed.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "clock.h"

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

Call run(Session& s, Runner& runner, const Case& c, int failAt, bool failAll,
         protocol::Pace pace, bool countThreads = false, int skipAt = -1) {
  pace = paceFor(s, pace);
  s.held = pace == kHeld;
  CallRequest ask;
  ask.values = c.values;
  ask.failAt = failAt;
  ask.failAll = failAll;
  ask.pace = pace;
  ask.limitMs = callLimit(s);
  ask.countThreads = countThreads;
  ask.n = contract::count(c);
  ask.skipAt = skipAt;
  Call call = callBuscar(runner, ask);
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
  if (s.untimedMs <= kUntimedBudgetMs) {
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
    skip(s.report, id, say(lang, Sentence::kNotChecked));
  }
  return true;
}

std::string number(std::int64_t n) { return std::to_string(n); }

// settle, but for a read past the values of a call with n above 64: buscar
// is given only the 64 values that a mask can select, so such a read is of
// a value that can never count, and is told so.
bool settleCall(Session& s, Criterion current, Sink sink, const Case& c,
                const Call& call) {
  if (call.ended != Ended::kReadPast || contract::count(c) <= 64) {
    return settle(s, current, sink, c, call);
  }
  const std::string sentence =
      say(s.report.lang, Sentence::kReadPast64,
          {pick(s.report.lang, c.name), number(contract::count(c))});
  if (sink == Sink::kCriteria) {
    fail(s.report, Criterion::kValuesReadOnly, sentence);
  }
  fail(s.report, current, sentence);
  return false;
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

// The rules of a call whose starts all succeed: exactly eight threads, all
// started before the first join, each joined once, and no other thread
// left behind.
std::string threadFault(Lang lang, const protocol::Reply& r) {
  if (r.starts > static_cast<std::uint64_t>(protocol::kMaxStarts)) {
    return say(lang, Sentence::kTooManyStarts,
               {number(static_cast<std::int64_t>(r.starts))});
  }
  if (r.starts != kWorkers) {
    return say(lang, Sentence::kStartCount,
               {number(static_cast<std::int64_t>(r.starts))});
  }
  if (r.startsBeforeFirstJoin >= 0 && r.startsBeforeFirstJoin < kWorkers) {
    return say(
        lang, Sentence::kJoinedEarly,
        {workerNumber(r.startsBeforeFirstJoin), workerNumber(r.firstJoined)});
  }
  std::string fault = joinFault(lang, r);
  if (!fault.empty()) {
    return fault;
  }
  const std::int32_t others = r.liveThreads - r.unjoined;
  if (others > 0) {
    return say(lang, Sentence::kLiveThreads, {number(others)});
  }
  return "";
}

bool returned(const Call& call) { return call.ended == Ended::kReturned; }

// The masks of 1 .. 2^n - 1 that buscar misses when each is the only
// solution; an empty list when it finds every one that is tried, or when a
// call goes wrong in another way. tried is set to the number tried.
std::vector<std::uint64_t> lostMasks(Session& s, int n, std::size_t& tried) {
  std::vector<std::uint64_t> lost;
  const std::vector<std::uint64_t> masks = contract::probeMasks(n);
  tried = masks.size();
  for (const std::uint64_t mask : masks) {
    const Case probe{{"", ""}, contract::onlySolution(n, mask)};
    const Call call = run(s, s.plain, probe, -1, false, kHeld);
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
bool readBeforeJoin(Session& s, const Case& c, std::uint64_t want) {
  const Call ahead = run(s, s.plain, c, -1, false, protocol::kAhead);
  // Workers that wait for each other cannot all end before their starts
  // return: then the pace proves nothing.
  return returned(ahead) && ahead.reply.unpaced == 0 &&
         ahead.reply.answer == want;
}

std::string maskList(const std::vector<std::uint64_t>& masks) {
  std::string out;
  for (std::size_t i = 0; i < masks.size() && i < kListedMasks; ++i) {
    out += (i == 0 ? "" : ", ") + std::to_string(masks[i]);
  }
  if (masks.size() > kListedMasks) {
    out += ", ... (" + std::to_string(masks.size()) + ")";
  }
  return out;
}

// Why buscar answered got on c where want is right, found out with more
// calls: the sentence that says where to look.
std::string diagnose(Session& s, const Case& c, const protocol::Reply& reply,
                     std::uint64_t want) {
  const Lang lang = s.report.lang;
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
  if (got != 0) {
    const std::int64_t sum = contract::subsetSum(c, got);
    if (sum != 0) {
      const bool low32 = (static_cast<std::uint64_t>(sum) & 0xffffffffU) == 0;
      return say(lang, low32 ? Sentence::kSum32 : Sentence::kBadSum,
                 {number(sum)});
    }
  }
  // An early read always finds the answer of a worker that has ended, and
  // never that of a held one: on the case itself, and on one whose solution
  // lies in the range of the first worker started.
  const Case early{{"", ""}, contract::onlySolution(16, 1)};
  const Call heldEarly = run(s, s.plain, early, -1, false, kHeld);
  const bool earlyWrong = returned(heldEarly) && heldEarly.reply.answer != 1;
  if (readBeforeJoin(s, c, want) ||
      (earlyWrong && readBeforeJoin(s, early, 1))) {
    return say(lang, Sentence::kReadBeforeJoin);
  }
  // Solutions in every range: a combination that drops answers is right
  // here, one that loses masks need not be.
  const Case everyRange{{"", ""},
                        {1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const Call every = run(s, s.plain, everyRange, -1, false, kHeld);
  const bool everyRight =
      returned(every) &&
      every.reply.answer == contract::firstSolution(everyRange);
  std::size_t tried = 0;
  int probedN = 8;
  std::vector<std::uint64_t> lost = lostMasks(s, probedN, tried);
  if (lost.empty()) {
    probedN = 16;
    lost = lostMasks(s, probedN, tried);
  }
  if (!lost.empty() && lost.size() == tried && everyRight) {
    return say(lang, Sentence::kZeroReplaced);
  }
  if (!lost.empty()) {
    return say(lang, Sentence::kLostMasks, {number(probedN), maskList(lost)});
  }
  if (got != 0 && got > want) {
    return say(lang, Sentence::kLaterReplaced);
  }
  if (got == 0 && everyRight) {
    return say(lang, Sentence::kZeroReplaced);
  }
  return say(lang, Sentence::kUnexplained);
}

std::string wanted(Lang lang, std::uint64_t want) {
  return want == 0 ? say(lang, Sentence::kWantNone)
                   : say(lang, Sentence::kWantMask, {hex(want)});
}

// Every case: the answer of the reference search.
void checkAnswers(Session& s) {
  const Lang lang = s.report.lang;
  for (const Case& c : contract::answerCases()) {
    if (spent(s, Criterion::kAnswers)) {
      return;
    }
    const std::uint64_t want = contract::firstSolution(c);
    const Call call = run(s, s.plain, c, -1, false, kHeld);
    if (!settleCall(s, Criterion::kAnswers, Sink::kCriteria, c, call)) {
      return;
    }
    if (call.reply.answer != want) {
      const std::string why = diagnose(s, c, call.reply, want);
      fail(s.report, Criterion::kAnswers,
           say(lang, Sentence::kWrongAnswer,
               {pick(lang, c.name), number(contract::count(c)),
                hex(call.reply.answer), wanted(lang, want), why}));
      return;
    }
  }
  pass(s.report, Criterion::kAnswers);
}

// Calls that leave out the body of one start at a time, on a case whose
// only solution lies in that worker's range: the worker's answer then stays
// whatever its record held before, so a routine whose workers each scan
// their own range returns 0 (or, combining wrongly, another mask), never that
// solution. A routine that deadlocks when a worker does not run (a barrier)
// cannot be tried this way, and is left to the other checks. The sentence
// that says which worker's range another thread scanned; empty when none.
std::string rangeFault(Session& s) {
  const Lang lang = s.report.lang;
  for (int i = 0; i < kWorkers; ++i) {
    std::uint64_t mask = 0;
    const Case c = contract::inRangeOf(i, mask);
    CallRequest ask;
    ask.values = c.values;
    ask.pace = paceFor(s, kHeld);
    ask.limitMs = kSkipLimitMs;
    ask.skipAt = i;
    const Call call = callBuscar(s.plain, ask);
    s.untimedMs += call.ms;
    if (!returned(call)) {
      return "";
    }
    if (call.reply.answer == mask && call.reply.starts == kWorkers) {
      return onCase(lang, c) +
             say(lang, Sentence::kRangeNotOwn, {workerNumber(i), hex(mask)});
    }
  }
  return "";
}

// Eight threads per call, all running before the first join, each joined,
// each scanning its own range.
void checkThreads(Session& s) {
  for (const Case& c : contract::threadCases()) {
    if (spent(s, Criterion::kThreads)) {
      return;
    }
    const Call call = run(s, s.plain, c, -1, false, kHeld, true);
    if (!settleCall(s, Criterion::kThreads, Sink::kCriteria, c, call)) {
      return;
    }
    const std::string fault = threadFault(s.report.lang, call.reply);
    if (!fault.empty()) {
      fail(s.report, Criterion::kThreads, onCase(s.report.lang, c) + fault);
      return;
    }
  }
  const std::string fault = rangeFault(s);
  if (!fault.empty()) {
    fail(s.report, Criterion::kThreads, fault);
    return;
  }
  pass(s.report, Criterion::kThreads);
}

// A start that fails, at each of the eight: the same answer, computed after
// every started worker has been joined. A call that ran right before the
// failures runs the same way after them: nothing is kept between calls.
void checkFailedStarts(Session& s) {
  const Lang lang = s.report.lang;
  const Criterion id = Criterion::kFailedStarts;
  for (const Case& c : contract::failedStartCases()) {
    if (spent(s, id)) {
      return;
    }
    const std::uint64_t want = contract::firstSolution(c);
    const Call before = run(s, s.plain, c, -1, false, kHeld);
    if (!settleCall(s, id, Sink::kCriteria, c, before)) {
      return;
    }
    // -1 stands for every start failing: a routine that retries a failed
    // start shows itself at once.
    for (int failAt = -1; failAt < kWorkers; ++failAt) {
      const bool all = failAt < 0;
      const Call call = run(s, s.plain, c, failAt, all, kHeld);
      if (!settleCall(s, id, Sink::kCriteria, c, call)) {
        return;
      }
      const protocol::Reply& r = call.reply;
      // After the failed start, a routine starts nothing more.
      const std::uint64_t allowed =
          all ? 1 : static_cast<std::uint64_t>(failAt) + 1;
      if (r.starts > allowed) {
        fail(s.report, id,
             onCase(lang, c) +
                 say(lang, Sentence::kFailedStartWhen,
                     {workerNumber(all ? 0 : failAt),
                      say(lang, Sentence::kTooManyStarts,
                          {number(static_cast<std::int64_t>(r.starts))})}));
        return;
      }
      if (r.answer != want) {
        fail(s.report, id,
             onCase(lang, c) + say(lang, Sentence::kFailedStartWrong,
                                   {workerNumber(all ? 0 : failAt),
                                    hex(r.answer), hex(want)}));
        return;
      }
      const std::string fault = joinFault(lang, r);
      if (!fault.empty()) {
        fail(s.report, id,
             onCase(lang, c) + say(lang, Sentence::kFailedStartWhen,
                                   {workerNumber(all ? 0 : failAt), fault}));
        return;
      }
    }
    const bool sound =
        before.reply.answer == want && threadFault(lang, before.reply).empty();
    const Call after = run(s, s.plain, c, -1, false, kHeld);
    if (!settleCall(s, id, Sink::kCriteria, c, after)) {
      return;
    }
    if (sound && (after.reply.answer != want ||
                  !threadFault(lang, after.reply).empty())) {
      fail(s.report, id,
           onCase(lang, c) + say(lang, Sentence::kAfterFailedStarts));
      return;
    }
  }
  pass(s.report, id);
}

const std::vector<std::string> kLeakCheck = {"ASAN_OPTIONS=detect_leaks=1",
                                             "LSAN_OPTIONS=detect_leaks=1"};
const std::vector<std::string> kNoLeakCheck = {"ASAN_OPTIONS=detect_leaks=0",
                                               "LSAN_OPTIONS=detect_leaks=0"};

// Whether LeakSanitizer ended the runner because it could not look.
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

// The answer and failed-start cases again, and the sanitizers' own large
// ones, on the runner built under a sanitizer with env: any report that it
// writes fails id, with the report kept.
void checkSanitized(Session& s, Criterion id, const char* file,
                    const char* tool, Sentence found, protocol::Pace pace,
                    const std::vector<std::string>& env) {
  const Lang lang = s.report.lang;
  const std::string path = s.dir + "/" + file;
  if (access(path.c_str(), X_OK) != 0) {
    skip(s.report, id, say(lang, Sentence::kSanitizerMissing, {tool}));
    return;
  }
  Runner runner = makeRunner(s.prefix, path, env);
  struct Try {
    const Case* c;
    int failAt;
  };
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
  for (const Try& t : tries) {
    if (spent(s, id)) {
      stop(runner);
      return;
    }
    Call call = run(s, runner, *t.c, t.failAt, false, pace);
    if (leakCheckBroken(call.err)) {
      // Where ptrace is refused (a sandbox, a container) LeakSanitizer
      // cannot stop the process to look, and ends it instead: the call is
      // made again without it, and only leaks go unseen.
      stop(runner);
      runner = makeRunner(s.prefix, path, kNoLeakCheck);
      call = run(s, runner, *t.c, t.failAt, false, pace);
    }
    // Only a report of the sanitizer that the check is about: a crash that
    // ThreadSanitizer merely announces is the call's ending, judged as any
    // other; AddressSanitizer's crashes are memory errors.
    if (sanitizerReport(call.err, id == Criterion::kNoRace)) {
      fail(s.report, id, sanitizerSentence(lang, *t.c, call.err, found),
           call.err.substr(0, 16384));
      stop(runner);
      return;
    }
    // What it printed was judged on the plain runner already.
    call.out.clear();
    call.err.clear();
    if (!settleCall(s, id, Sink::kCurrent, *t.c, call)) {
      stop(runner);
      return;
    }
  }
  stop(runner);
  pass(s.report, id);
}

}  // namespace

void judgeUntimed(Session& s) {
  checkAnswers(s);
  checkThreads(s);
  checkFailedStarts(s);
  stop(s.plain);
  // Data races show only when the workers run freely, and best when they
  // all begin at once: none has ended before another starts. The memory
  // checks hold them, as the plain runs do, and look for leaks after every
  // call whatever the routine's own settings say.
  checkSanitized(s, Criterion::kNoRace, "runner_tsan", "ThreadSanitizer",
                 Sentence::kRace, protocol::kTogether, {});
  checkSanitized(s, Criterion::kNoMemoryError, "runner_asan",
                 "AddressSanitizer + UndefinedBehaviorSanitizer",
                 Sentence::kMemoryFault, kHeld, kLeakCheck);
  spent(s, Criterion::kNoHang);
  for (const Criterion id : {Criterion::kValuesReadOnly,
                             Criterion::kWritesNothing, Criterion::kNoHang}) {
    pass(s.report, id);
  }
}

}  // namespace judge
