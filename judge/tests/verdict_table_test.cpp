// The untimed and timed checks on scripted calls: a caller that answers as
// a sound routine does, but for the one twist of a row, and the sentences
// that each twist must draw from the checks. No routine is compiled and no
// runner started; the processors are never measured, and the figures are
// made far from every threshold, so that no timing of this machine's can
// change a verdict.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "call_fault.h"
#include "caller.h"
#include "contract_cases.h"
#include "criteria.h"
#include "expected_output.h"
#include "messages.h"
#include "parts.h"
#include "report.h"
#include "sanitizer_report.h"
#include "session.h"
#include "timed.h"
#include "timing_values.h"
#include "untimed.h"

namespace {

// The seam that takes this machine's terminals away: set, posix_openpt
// fails as it does where /dev/ptmx cannot be opened.
bool noTerminal = false;

}  // namespace

extern "C" int realOpenpt(int flags) __asm__("__real_posix_openpt");
extern "C" int wrapOpenpt(int flags) __asm__("__wrap_posix_openpt");

extern "C" int wrapOpenpt(int flags) {
  if (noTerminal) {
    errno = ENOENT;
    return -1;
  }
  return realOpenpt(flags);
}

namespace {

using judge::Call;
using judge::CallRequest;
using judge::Criterion;
using judge::Ended;
using judge::Lang;
using judge::ProgramRun;
using judge::Sentence;
using judge::Status;

// What a twist is told of the call that it may change.
struct Asked {
  const CallRequest& q;
  std::string runner;  // the runner's file name: runner, runner_tsan, ...
  int& state;          // the row's own, 0 at the start of the judging
  bool terminal;       // the runner's output goes to terminals
};

// Changes the call that a sound routine gives.
using Twist = void (*)(const Asked& a, Call& call);

// Changes the run of the course program that a sound routine gives.
using ProgramTwist = void (*)(ProgramRun& run);

enum class Part { kUntimed, kTimed };

struct Row {
  const char* name;
  Part part;
  Twist twist;                      // nullptr: every call sound
  Criterion id;                     // the criterion that the row is about
  Status status;                    // what id must come to
  std::vector<Sentence> says = {};  // found in id's sentence
  std::vector<Sentence> logs = {};  // found in id's log
  ProgramTwist program = nullptr;
  double capacity = 8;                // what the processors give, once id is
  double capacityLater = 8;           // judged on speed: what they give then
  bool noTsan = false;                // no ThreadSanitizer runner in the build
  const char* internal = nullptr;     // the start of why the judge cannot go
                                      // on; nullptr: it goes on
  std::vector<Sentence> absent = {};  // found in neither id's sentence nor
                                      // its log
  bool printedBefore = false;         // the untimed part found buscar
                                      // printing, under writes_nothing
  bool noTerminal = false;            // no terminal can be opened
};

// A row as the test's report names it.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// --- A sound routine's calls. -------------------------------------------

// The sums of every subset of the values v[from .. from + count - 1],
// indexed by the subset's mask.
std::vector<std::int64_t> subsetSums(const std::vector<std::int32_t>& v,
                                     int from, int count) {
  std::vector<std::int64_t> sums(std::size_t{1} << count, 0);
  for (std::size_t mask = 1; mask < sums.size(); ++mask) {
    const int low = __builtin_ctzll(mask);
    sums[mask] =
        sums[mask & (mask - 1)] +
        v[static_cast<std::size_t>(from) + static_cast<std::size_t>(low)];
  }
  return sums;
}

// The smallest zero-sum mask of v (at most 32 values), met in the middle:
// the upper half's subsets in order, each with the smallest lower half
// that cancels it.
std::uint64_t smallestZeroMask(const std::vector<std::int32_t>& v) {
  const int n = static_cast<int>(v.size());
  const int lowBits = n / 2;
  const std::vector<std::int64_t> low = subsetSums(v, 0, lowBits);
  const std::vector<std::int64_t> high = subsetSums(v, lowBits, n - lowBits);
  std::map<std::int64_t, std::uint64_t> smallestLow;  // of masks above 0
  for (std::size_t mask = low.size() - 1; mask >= 1; --mask) {
    smallestLow[low[mask]] = mask;
  }
  for (std::size_t h = 0; h < high.size(); ++h) {
    if (h > 0 && high[h] == 0) {
      return static_cast<std::uint64_t>(h) << lowBits;
    }
    const auto found = smallestLow.find(-high[h]);
    if (found != smallestLow.end()) {
      return (static_cast<std::uint64_t>(h) << lowBits) | found->second;
    }
  }
  return 0;
}

// The first zero-sum mask of the request's values, as buscar must give it.
std::uint64_t soundAnswer(const CallRequest& q) {
  const contract::Case c{{"", ""}, q.values, q.n};
  if (contract::count(c) > 20 && contract::count(c) <= judge::kMaxFreeValues) {
    return smallestZeroMask(q.values);  // the timed calls' draws
  }
  return contract::firstSolution(c);
}

// The processor time of a plain scan of the request's masks: the
// reference search's, 1000 ms for 2^26 of them, a quarter of that for 2^24.
double plainScanMs(const CallRequest& q) {
  return std::ldexp(1000.0, static_cast<int>(q.values.size()) - 26);
}

// What the kernel shows of a call that used cpu ms of processor time, the
// busiest of tasks threads busiest of it, known to the nanosecond; main
// when the busiest is the thread that calls buscar.
judge::Observed seenAs(double cpu, double busiest, int tasks, bool main) {
  return {true, cpu, busiest, tasks, 0, cpu, cpu, 0, 4096, main, {}};
}

// The threads of a sound routine's call q that used cpu ms in all: the
// caller alone when every start fails; else eight workers with an eighth
// each, or seven and the caller with the failed start's eighth.
judge::TaskFacts soundTasks(const CallRequest& q, double cpu) {
  judge::TaskFacts t{};
  t.read = true;
  t.lowMs = cpu;
  t.highMs = cpu;
  if (q.failAll) {
    t.callerMs = cpu;
    return t;
  }
  t.workers = q.failAt >= 0 ? 7 : 8;
  t.callerMs = q.failAt >= 0 ? cpu / 8 : 0;
  for (int i = 0; i < t.workers; ++i) {
    t.workerMs[i] = cpu / 8;
  }
  return t;
}

// What the kernel shows of a sound routine's timed call: the own scan on
// one thread, the threaded ones shared by eight, at twice its speed, each
// with the processor time of a plain scan.
judge::Observed soundSeen(const CallRequest& q) {
  const double cpu = plainScanMs(q);
  judge::Observed o =
      q.failAll ? seenAs(cpu, cpu, 1, true) : seenAs(cpu, cpu / 8, 8, false);
  o.tasks = soundTasks(q, cpu);
  return o;
}

// The call of a sound routine: the right answer, eight workers started and
// joined (fewer where a start fails), nothing printed.
Call soundCall(const CallRequest& q) {
  Call call{};
  call.ended = Ended::kReturned;
  call.reply.seq = 1;
  call.reply.answer = q.skipAt >= 0 ? 0 : soundAnswer(q);
  const auto starts = q.failAll ? 1 : (q.failAt >= 0 ? q.failAt + 1 : 8);
  call.reply.starts = static_cast<std::uint64_t>(starts);
  call.reply.started = q.failAll ? 0 : (q.failAt >= 0 ? q.failAt : 8);
  call.reply.joins = call.reply.started;
  call.reply.startsBeforeFirstJoin = starts;
  call.reply.firstUnjoined = -1;
  call.reply.firstJoined = call.reply.started > 0 ? 0 : -1;
  // Starts 0 and 1 of a paired call go at one moment and end at once.
  call.reply.pairsMet = q.pace == protocol::kPaired ? 1 : 0;
  call.reply.pairGapNs = q.pace == protocol::kPaired ? 0 : protocol::kNoGap;
  call.ms = q.observe ? plainScanMs(q) / (q.failAll ? 1 : 2) : 1;
  if (q.observe) {
    call.observed = soundSeen(q);
  }
  return call;
}

// A passing run of the course program, its speedup within reach of two
// processors.
ProgramRun soundProgram() {
  using namespace expected;
  const std::string out =
      kTest1 + kSeparator + kTest2Header + seqLine("1510") + seqLine("1512") +
      kTest2Parallel + parLine("812", "1.800000") + kTest2Passed + kSeparator +
      kTest3Header + kSubset + seqLine("3") + kSubset + seqLine("2") +
      kTest3Parallel + parLine("4500", "0.000444") + kTest3End;
  ProgramRun run{true, false, 0, 0, out, "", 900, {}};
  // Its threads: eight in test 2's call, of 1000 ms in all as the judge's
  // own calls on 26 values, and eight in test 3's, on eight times the masks.
  run.threads.read = true;
  run.threads.groups = 2;
  run.threads.group[0] = {8, 1000, 125};
  run.threads.group[1] = {8, 8000, 1000};
  run.threads.threads = 16;
  run.threads.threadsMs = 9000;
  return run;
}

// --- The scripted caller. -----------------------------------------------

struct Script {
  const Row* row;
  int state = 0;
  int capacities = 0;  // measures so far
};

// The last part of path.
std::string fileName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The sound call, as the row's twist changes it: numbered as the runner
// numbers its requests, and on a sanitized runner ended by the runner's
// closing line, as a runner whose sanitizer found nothing ends it.
Call scriptedBuscar(void* context, judge::Runner& runner,
                    const CallRequest& q) {
  auto& script = *static_cast<Script*>(context);
  Call call = soundCall(q);
  call.terminal = runner.terminal;
  ++runner.seq;
  if (fileName(runner.command.back()) != "runner") {
    call.log = protocol::kReportClosing + std::to_string(runner.seq) + " 0\n";
  }
  if (script.row->twist != nullptr) {
    script.row->twist(
        {q, fileName(runner.command.back()), script.state, runner.terminal},
        call);
  }
  return call;
}

// The sound run of the program, as the row's twist changes it.
ProgramRun scriptedProgram(void* context,
                           const std::vector<std::string>& /*prefix*/,
                           const std::string& /*path*/, double /*limitMs*/) {
  const auto& script = *static_cast<Script*>(context);
  ProgramRun run = soundProgram();
  if (script.row->program != nullptr) {
    script.row->program(run);
  }
  return run;
}

// The reference search's time on any values without a solution.
double scriptedScanMs(void* /*context*/,
                      const std::vector<std::int32_t>& /*values*/) {
  return 1000;
}

// The first measure is the one before the timed part; later ones follow a
// miss of speed.
double scriptedCapacity(void* context) {
  auto& script = *static_cast<Script*>(context);
  return script.capacities++ == 0 ? script.row->capacity
                                  : script.row->capacityLater;
}

// A build folder of the routine's that holds the sanitized runners that the
// row's build has, as empty programs: the scripted caller starts none.
class BuildFolder {
 public:
  explicit BuildFolder(bool tsan) {
    char name[] = "/tmp/verdict_table_XXXXXX";
    const char* made = mkdtemp(name);
    path_ = made != nullptr ? made : "";
    for (const char* file : {"runner_tsan", "runner_asan"}) {
      if (tsan || std::string(file) != "runner_tsan") {
        const std::string at = path_ + "/" + file;
        std::ofstream(at) << "";
        chmod(at.c_str(), 0700);
        files_.push_back(at);
      }
    }
  }
  ~BuildFolder() {
    for (const std::string& file : files_) {
      unlink(file.c_str());
    }
    rmdir(path_.c_str());
  }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The judging of the row's part in lang, on the scripted caller, whose
// sanitized checks run side by side when sideBySide says so.
judge::Session judgeRow(const Row& row, Lang lang, bool sideBySide = false) {
  const BuildFolder folder(!row.noTsan);
  judge::Session s;
  s.dir = folder.path();
  s.report.lang = lang;
  s.report.seed = 7;
  s.report.part = row.part == Part::kUntimed ? "untimed" : "timed";
  s.plain = judge::makeRunner({}, s.dir + "/runner", {});
  if (row.printedBefore) {
    s.firstMet[judge::kPrintedSlot] = Criterion::kWritesNothing;
  }
  Script script{&row};
  const judge::Caller caller{&script,          scriptedBuscar, scriptedProgram,
                             scriptedCapacity, scriptedScanMs, sideBySide};
  noTerminal = row.noTerminal;
  if (row.part == Part::kUntimed) {
    judge::judgeUntimed(s, caller);
  } else {
    judge::judgeTimed(s, caller);
  }
  noTerminal = false;
  return s;
}

// --- Twists. ------------------------------------------------------------

// Whether the call is on the runner built without sanitizers.
bool plain(const Asked& a) { return a.runner == "runner"; }

// Every call on a runner whose output goes to terminals, with what f does
// to it.
template <void (*f)(Call&)>
void onTerminal(const Asked& a, Call& call) {
  if (a.terminal) {
    f(call);
  }
}

// The first call of the judging (the first answer case on the plain
// runner), with what f does to it.
template <void (*f)(Call&)>
void onFirst(const Asked& a, Call& call) {
  if (a.state++ == 0) {
    f(call);
  }
}

void exited(Call& c) {
  c.ended = Ended::kExited;
  c.status = 3;
}

void crashed(Call& c) {
  c.ended = Ended::kSignal;
  c.signal = SIGSEGV;
}

// Ended by signal s, with err on its standard error.
template <int s>
void signalled(Call& c) {
  c.ended = Ended::kSignal;
  c.signal = s;
}
void aborted(Call& c) {
  signalled<SIGABRT>(c);
  c.err = "runner: buscar.cpp:9: buscar: Assertion `n >= 0' failed.\n";
}

// The runner could not write its reply: its pipes were closed.
void lostPipes(Call& c) {
  c.ended = Ended::kExited;
  c.status = protocol::kLostPipesStatus;
}

void hung(Call& c) { c.ended = Ended::kHung; }

// The runner ended before it said it was up: in a constructor of the
// routine's.
void crashedEarly(Call& c) {
  crashed(c);
  c.early = true;
}
void exitedEarly(Call& c) {
  exited(c);
  c.early = true;
}
void hungEarly(Call& c) {
  hung(c);
  c.early = true;
}
void garbled(Call& c) { c.ended = Ended::kGarbled; }
void wroteValues(Call& c) { c.ended = Ended::kWroteValues; }
void readPast(Call& c) { c.ended = Ended::kReadPast; }
void noStart(Call& c) { c.ended = Ended::kNoStart; }
void noRuntimeSilent(Call& c) { c.ended = Ended::kNoRuntime; }

void threadsBefore(Call& c) { c.ended = Ended::kThreadsBefore; }

// The runner could not list its threads, for the reason kErrno, before the
// call or (kAfter) right after it.
template <int kErrno, bool kAfter>
void threadsUnseen(Call& c) {
  c.ended = Ended::kThreadsUnseen;
  c.reply.signal = kErrno;
  c.reply.syscall = kAfter ? 1 : 0;
}

// A fault in the judge's own code in the runner.
void ownFault(Call& c) {
  c.ended = Ended::kOwnFault;
  c.signal = SIGSEGV;
}

// The range check's calls do not return: the routine waits for the worker
// whose body never runs.
void probeHangs(const Asked& a, Call& call) {
  if (a.q.skipAt >= 0) {
    call.ended = Ended::kHung;
  }
}

void runaway(Call& c) {
  c.ended = Ended::kRunaway;
  c.reply.starts = 65536;
}

void slow(Call& c) { c.ms = 200000; }

template <long kNumber, std::uint32_t kSeq = 1>
void refused(Call& c) {
  c.ended = Ended::kRefused;
  c.reply.syscall = static_cast<std::int32_t>(kNumber);
  c.reply.seq = kSeq;
}

void printedOut(Call& c) { c.out = "worker 3 done\n"; }
void printedLines(Call& c) { c.out = "n = 5\nq = 3\nr = 2\n"; }
// A printf in the worker loop: more lines than a report quotes.
void printedMany(Call& c) {
  for (int i = 0; i < 25; ++i) {
    c.out += "mask " + std::to_string(i) + "\n";
  }
}
void printedErr(Call& c) { c.err = "worker 3 done\n"; }

// The first two calls of the judging: the first answer case, then the
// first call of the threads' check.
template <void (*f)(Call&)>
void onFirstTwo(const Asked& a, Call& call) {
  if (a.state++ < 2) {
    f(call);
  }
}

// The second call hangs, after the first has shown that the workers
// cannot be held: the second is not held.
void hangsUnheld(const Asked& a, Call& call) {
  const int n = a.state++;
  if (n == 0) {
    call.reply.unpaced = 1;
  } else if (n == 1) {
    hung(call);
  }
}

// Both the first call and the next one hang, the next one under the
// shorter limit.
void hangsTwice(const Asked& a, Call& call) {
  if (a.state++ < 2) {
    hung(call);
  }
}

// The n that buscar gets.
std::int32_t nOf(const CallRequest& q) {
  return q.n.value_or(static_cast<std::int32_t>(q.values.size()));
}

// The first call on the plain runner whose request and sound reply satisfy
// pick gets what f makes of it.
template <bool (*pick)(const CallRequest&, const Call&), void (*f)(Call&)>
void onFirstWhere(const Asked& a, Call& call) {
  if (a.state == 0 && plain(a) && pick(a.q, call)) {
    a.state = 1;
    f(call);
  }
}

// Every call with no values hangs, on every runner.
void hangsWithoutValues(const Asked& a, Call& call) {
  if (nOf(a.q) <= 0) {
    hung(call);
  }
}

// With no values buscar returns at once, starting no thread.
void returnsAtOnceWithoutValues(const Asked& a, Call& call) {
  if (plain(a) && nOf(a.q) <= 0) {
    call.reply.starts = 0;
    call.reply.started = 0;
    call.reply.joins = 0;
    call.reply.startsBeforeFirstJoin = 0;
    call.reply.firstJoined = -1;
  }
}

// A serial routine: no call starts a thread, on any runner; it scans in the
// calling thread, so its answers stay right.
void serial(const Asked& /*a*/, Call& call) {
  call.reply.starts = 0;
  call.reply.started = 0;
  call.reply.joins = 0;
  call.reply.startsBeforeFirstJoin = 0;
  call.reply.firstJoined = -1;
}

// Threads only from six values on: no serial routine, whatever its small
// cases show.
void serialWhenSmall(const Asked& a, Call& call) {
  if (nOf(a.q) <= 5) {
    serial(a, call);
  }
}

bool aboveSixtyFour(const CallRequest& q, const Call& /*sound*/) {
  return nOf(q) > 64;
}
bool negativeN(const CallRequest& q, const Call& /*sound*/) {
  return nOf(q) < 0;
}
bool noValues(const CallRequest& q, const Call& /*sound*/) {
  return nOf(q) == 0;
}
bool firstValueNotZero(const CallRequest& q, const Call& sound) {
  return nOf(q) >= 1 && nOf(q) <= 64 && q.values[0] != 0 &&
         sound.reply.answer != 1;
}

void answersOne(Call& c) { c.reply.answer = 1; }
void answersZero(Call& c) { c.reply.answer = 0; }

void sharedRecord(Call& c) {
  c.reply.answer ^= 1;
  c.reply.sharedArgs = 8;
}

// The sum of mask over the request's values.
std::int64_t sumOf(const CallRequest& q, std::uint64_t mask) {
  return contract::subsetSum({{"", ""}, q.values, q.n}, mask);
}

// A routine that sums in 32 bits: the first mask whose sum is 0 in its low
// 32 bits, on few values.
void sum32(const Asked& a, Call& call) {
  const std::int32_t n = nOf(a.q);
  if (!plain(a) || n < 1 || n > 12) {
    return;
  }
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << n); ++mask) {
    const std::int64_t sum = sumOf(a.q, mask);
    if ((static_cast<std::uint64_t>(sum) & 0xffffffffU) == 0) {
      call.reply.answer = mask;
      return;
    }
  }
}

// A routine that keeps the last solution it finds, on few values.
void keepsLast(const Asked& a, Call& call) {
  const std::int32_t n = nOf(a.q);
  if (!plain(a) || n < 1 || n > 16 || call.reply.answer == 0) {
    return;
  }
  for (std::uint64_t mask = (std::uint64_t{1} << n) - 1;
       mask > call.reply.answer; --mask) {
    if (sumOf(a.q, mask) == 0) {
      call.reply.answer = mask;
      return;
    }
  }
}

// A routine that keeps the first answer stored: right but when its workers
// end from the last range to the first, whose first mask of the case of
// zeros, 0xe000, it then keeps.
void keepsFirst(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kReversed) {
    call.reply.answer = 0xe000;
  }
}

// A routine whose fold of two answers at once loses the smaller one, seen
// in the fifth call only of those whose workers end two at a time.
void foldsCollide(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kPaired && ++a.state == 5) {
    call.reply.answer = 0x2000;
  }
}

// A right routine on a machine whose load never lets starts 0 and 1 of a
// paired call go at one moment: the pairs' calls could not look.
void neverTogether(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kPaired) {
    call.reply.pairsMet = 0;
  }
}

// A right routine whose starts 0 and 1 go at one moment but never end
// within a microsecond of each other, whatever the lag: the pairs' calls
// looked, as often as they could.
void neverAtOnce(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kPaired) {
    call.reply.pairGapNs = 5000;
  }
}

// The same as keepsFirst, but its workers wait for each other, so that the
// pace could not keep its order: that order proves nothing.
void keepsFirstUnpaced(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kReversed) {
    call.reply.answer = 0xe000;
    call.reply.unpaced = 1;
  }
}

// A routine whose held workers' answers are read before their joins: held,
// every answer is 0; run ahead, every answer is right.
void readsEarly(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kHeld) {
    call.reply.answer = 0;
  }
}

// A routine whose upper half of the masks is lost.
void losesUpperHalf(const Asked& a, Call& call) {
  const std::int32_t n = nOf(a.q);
  const std::int32_t top = n > 64 ? 63 : n - 1;
  if (plain(a) && n >= 1 && ((call.reply.answer >> top) & 1) != 0) {
    call.reply.answer = 0;
  }
}

// Whether the call is the one with a solution in every range.
bool everyRangeCase(const CallRequest& q) {
  const std::vector<std::int32_t> every = {1, 2, 4, 8, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0};
  return q.values == every;
}

// Whether the call is on the example's values.
bool theExample(const CallRequest& q) {
  return q.values == std::vector<std::int32_t>{-7, -3, -2, 5, 8};
}

// The example's answer comes out 0 however the workers are paced, and
// every other answer right.
void losesTheExample(const Asked& a, Call& call) {
  if (plain(a) && theExample(a.q)) {
    call.reply.answer = 0;
  }
}

// Every answer comes out 0 but where every range holds a solution.
void zeroUnlessEveryRange(const Asked& a, Call& call) {
  if (plain(a) && !everyRangeCase(a.q)) {
    call.reply.answer = 0;
  }
}

// The example's answer comes out 0, and so does the call with a solution in
// every range: nothing explains it.
void unexplained(const Asked& a, Call& call) {
  if (everyRangeCase(a.q)) {
    call.reply.answer = 0;
  }
  losesTheExample(a, call);
}

// The threads' rules, broken in the calls that count the threads.
template <void (*f)(Call&)>
void inThreadCalls(const Asked& a, Call& call) {
  if (plain(a) && a.q.countThreads) {
    f(call);
  }
}

// The same, on the calls with values only.
template <void (*f)(Call&)>
void inThreadCallsWithValues(const Asked& a, Call& call) {
  if (plain(a) && a.q.countThreads && nOf(a.q) > 0) {
    f(call);
  }
}

void fourStarts(Call& c) { c.reply.starts = 4; }
void hundredStarts(Call& c) { c.reply.starts = 100; }
void joinedEarly(Call& c) {
  c.reply.startsBeforeFirstJoin = 1;
  c.reply.firstJoined = 0;
}
void strayJoin(Call& c) { c.reply.strayJoins = 1; }
void neverJoined(Call& c) {
  c.reply.unjoined = 1;
  c.reply.firstUnjoined = 3;
}
void liveThreads(Call& c) { c.outlived = 2; }

// The threads' rules, broken only in the calls whose workers run free: a
// routine that keeps them when it notices its workers held.
template <void (*f)(Call&)>
void whenFree(const Asked& a, Call& call) {
  if (plain(a) && a.q.pace == protocol::kFree) {
    f(call);
  }
}

// The plain runner's memory, read after the calls that are watched, grows
// by kStepKiB from one reading to the next.
template <long kStepKiB>
void growsBy(const Asked& a, Call& call) {
  if (plain(a) && a.q.observe) {
    call.observed.anonKiB = 4096 + kStepKiB * a.state++;
  }
}

// The plain runner's memory grows once, by kStepKiB, between the first
// reading and the second, and then stays: a table made once.
template <long kStepKiB>
void growsOnce(const Asked& a, Call& call) {
  if (plain(a) && a.q.observe) {
    call.observed.anonKiB = 4096 + (a.state++ == 0 ? 0 : kStepKiB);
  }
}

// The worker whose body never runs is covered by another thread's scan.
void rangeNotOwn(const Asked& a, Call& call) {
  if (a.q.skipAt >= 0) {
    CallRequest whole = a.q;
    whole.skipAt = -1;
    call.reply.answer = soundAnswer(whole);
  }
}

// The same, only when the workers run free.
void rangeOwnOnlyHeld(const Asked& a, Call& call) {
  if (a.q.pace == protocol::kFree) {
    rangeNotOwn(a, call);
  }
}

// The range of the only solution of a range check's call (16 values).
int rangeOfCall(const CallRequest& q) {
  CallRequest whole = q;
  whole.skipAt = -1;
  return static_cast<int>(soundAnswer(whole) >> 13);
}

// A range check's call that finds its solution unless loses(range, the
// start left out) says it is lost.
template <bool (*loses)(int range, int skip)>
void skipTwist(const Asked& a, Call& call) {
  if (a.q.skipAt >= 0) {
    CallRequest whole = a.q;
    whole.skipAt = -1;
    call.reply.answer =
        loses(rangeOfCall(a.q), a.q.skipAt) ? 0 : soundAnswer(whole);
  }
}

// Start j scans range 7 - j: right.
bool reversed(int range, int skip) { return range == 7 - skip; }
// Each thread takes the next range as it runs: with one left out, the last
// range is lost whichever it was.
bool byTicket(int range, int /*skip*/) { return range == 7; }
// Start 0 scans ranges 0 and 1; start 1 nothing.
bool twoOnOne(int range, int skip) {
  return range <= 1 ? skip == 0 : skip == range;
}

// A scan that never tests the masks 2^21 to 2^22 - 1 of 23 values.
void holeAt21(const Asked& a, Call& call) {
  const std::uint64_t from = std::uint64_t{1} << 21;
  if (a.q.values.size() == 23 && call.reply.answer >= from &&
      call.reply.answer < 2 * from) {
    call.reply.answer = 0;
  }
}

// Twists of the calls with failed starts.
// Whether some start of the call fails.
bool failing(const Asked& a) { return a.q.failAll || a.q.failAt >= 0; }

void retriesStart(const Asked& a, Call& call) {
  if (plain(a) && a.q.failAll) {
    call.reply.starts = 2;
  }
}

void wrongAfterFailure(const Asked& a, Call& call) {
  if (plain(a) && a.q.failAt == 3) {
    call.reply.answer ^= 1;
  }
}

void unjoinedAfterFailure(const Asked& a, Call& call) {
  if (plain(a) && a.q.failAt == 2) {
    call.reply.unjoined = 1;
    call.reply.firstUnjoined = 0;
  }
}

// The same, only when the workers run free.
void unjoinedAfterFailureWhenFree(const Asked& a, Call& call) {
  if (a.q.pace == protocol::kFree) {
    unjoinedAfterFailure(a, call);
  }
}

// Once a start has failed, the next call with none failing goes wrong.
void remembersFailure(const Asked& a, Call& call) {
  if (!plain(a)) {
    return;
  }
  if (failing(a)) {
    a.state = 1;
  } else if (a.state == 1) {
    call.reply.answer ^= 1;
  }
}

// A right routine whose joined threads linger in /proc for a moment after
// their joins, as they may on a busy machine, in the calls that follow a
// failed start: only a call that waits for them to leave counts them right.
void lingersAfterFailure(const Asked& a, Call& call) {
  if (!plain(a)) {
    return;
  }
  if (failing(a)) {
    a.state = 1;
  } else if (a.state == 1 && !a.q.countThreads) {
    call.reply.liveThreads = 1;
    call.outlived = 1;
  }
}

// Twists of the first call on a sanitized runner.
template <void (*f)(Call&)>
void onTsan(const Asked& a, Call& call) {
  if (a.runner == "runner_tsan" && a.state++ == 0) {
    f(call);
  }
}

template <void (*f)(Call&)>
void onAsan(const Asked& a, Call& call) {
  if (a.runner == "runner_asan" && a.state++ == 0) {
    f(call);
  }
}

void race(Call& c) {
  c.ended = Ended::kSignal;
  c.signal = SIGABRT;
  c.log = "WARNING: ThreadSanitizer: data race (pid=1)\n";
}

// A race report whose two accesses are at the frames given, in the seam in
// the runner's folder below the judge's (this test's parent) or, for
// routine, in the tests' routines below it.
std::string raceAt(bool firstInRoutine) {
  const std::string here = __FILE__;
  const std::string tests = here.substr(0, here.rfind('/'));
  const std::string judgeFolder = tests.substr(0, tests.rfind('/') + 1);
  const std::string first = firstInRoutine
                                ? tests + "/routines/thread_seam.cpp:12"
                                : judgeFolder + "runner/thread_seam.cpp:201";
  return "WARNING: ThreadSanitizer: data race (pid=1)\n"
         "  Write of size 4 at 0x7b0400000010 by thread T2:\n"
         "    #0 __wrap_pthread_create " +
         first +
         " (runner_tsan+0x1500)\n"
         "    #1 worker routine.cpp:9 (runner_tsan+0x1200)\n\n"
         "  Previous read of size 4 at 0x7b0400000010 by main thread:\n"
         "    #0 find " +
         judgeFolder +
         "runner/thread_seam.cpp:176 (runner_tsan+0x1600)\n\n"
         "SUMMARY: ThreadSanitizer: data race\n";
}

// A race between two accesses of the judge's own seam.
void seamRace(Call& c) {
  race(c);
  c.log = raceAt(false);
}

// A race between the routine (a file of its own, whatever its name) and the
// seam.
void routineSeamRace(Call& c) {
  race(c);
  c.log = raceAt(true);
}

void memoryFault(Call& c) {
  c.ended = Ended::kExited;
  c.status = 66;
  c.log = "==1==ERROR: AddressSanitizer: heap-buffer-overflow\n";
}

void leak(Call& c) {
  c.log =
      "==1==ERROR: LeakSanitizer: detected memory leaks\n"
      "SUMMARY: AddressSanitizer: 16 byte(s) leaked in 1 allocation(s).\n";
}

void leakSome(Call& c) {
  c.log = "==1==ERROR: LeakSanitizer: detected memory leaks\n";
}

// A leak that LeakSanitizer finds, and that the plain runner's memory shows
// as well: one fault, told once.
void bothLeaks(const Asked& a, Call& call) {
  growsBy<2048>(a, call);
  onAsan<leak>(a, call);
}

// LeakSanitizer cannot look here, as the probe shows: the call is made
// again without it.
void leakCheckBroken(Call& c) {
  c.ended = Ended::kNoRuntime;
  c.probe = "==1==LeakSanitizer has encountered a fatal error.\n";
}

// The same words in a call's log, after a probe that looked: the routine's
// own, which spare it nothing.
void leakCheckBrokenClaimed(Call& c) {
  c.ended = Ended::kExited;
  c.status = 66;
  c.log = "==1==LeakSanitizer has encountered a fatal error.\n";
}

// The routine closed the sanitizer's channel: the call returned, and
// nothing came on it, not even the runner's closing line.
void channelClosed(Call& c) { c.log.clear(); }

// The closing line came, of another call: a routine's own line, or one
// left over.
void staleClosing(Call& c) {
  c.log = std::string(protocol::kReportClosing) + "999 0\n";
}

// The leak check found leaks, and its report did not come.
void leakUnreported(Call& c) {
  const std::size_t zero = c.log.rfind(" 0\n");
  if (zero != std::string::npos) {
    c.log.replace(zero, 3, " 1\n");
  }
}

// The sanitizer ended the runner with its status, its report lost.
void endedUnreported(Call& c) {
  c.ended = Ended::kExited;
  c.status = protocol::kSanitizerStatus;
  c.log.clear();
}

// The sanitized call printed on standard error, as the plain calls did not:
// the sanitized runs judge no output.
void printedSanitized(Call& c) { c.err = "debugging\n"; }

// A sanitizer's words on standard error are output, whoever wrote them:
// the sanitizers' reports come on the judge's own pipe.
void raceOnStderr(Call& c) {
  c.err = "WARNING: ThreadSanitizer: data race (pid=1)\n";
}

void noRuntime(Call& c) {
  c.ended = Ended::kNoRuntime;
  c.probe = "FATAL: ThreadSanitizer: unexpected memory mapping\n";
}

// Twists of the timed calls: the own scan (every start failing) or the
// threaded ones, as the kernel shows them.
template <void (*f)(Call&)>
void onOwnScan(const Asked& a, Call& call) {
  if (a.q.observe && a.q.failAll) {
    f(call);
  }
}

template <void (*f)(Call&)>
void onThreaded(const Asked& a, Call& call) {
  if (a.q.observe && !a.q.failAll) {
    f(call);
  }
}

template <void (*f)(Call&)>
void onTimed(const Asked& a, Call& call) {
  if (a.q.observe) {
    f(call);
  }
}

// The call's processor time set to cpu, its busiest thread's kept in
// proportion.
void setCpu(Call& c, double cpu) {
  const double share =
      c.observed.cpuMs > 0 ? c.observed.busiestMs / c.observed.cpuMs : 1;
  const double scale = c.observed.cpuMs > 0 ? cpu / c.observed.cpuMs : 0;
  c.observed.cpuMs = cpu;
  c.observed.lowMs = cpu;
  c.observed.highMs = cpu;
  c.observed.busiestMs = share * cpu;
  judge::TaskFacts& t = c.observed.tasks;
  t.callerMs *= scale;
  t.lowMs *= scale;
  t.highMs *= scale;
  for (double& ms : t.workerMs) {
    ms *= scale;
  }
}

void noWork(Call& c) { setCpu(c, 0); }
void lessWork(Call& c) { setCpu(c, c.observed.cpuMs / 5); }
void ownOnThreads(Call& c) {
  c.observed.busyTasks = 3;
  setCpu(c, 3 * c.observed.cpuMs);
}
void manyThreads(Call& c) { c.observed.busyTasks = 12; }
void oneThread(Call& c) { c.observed.busiestMs = 0.9 * c.observed.cpuMs; }
void callerAlone(Call& c) {
  c.observed.busyTasks = 1;
  c.observed.busiestMs = c.observed.cpuMs;
  c.observed.busiestMain = true;
}
void loneWorker(Call& c) {
  c.observed.busyTasks = 1;
  c.observed.busiestMs = c.observed.cpuMs;
}
void otherProcesses(Call& c) { c.observed.othersMs = 1e9; }
void wrongAnswer(Call& c) { c.reply.answer ^= 1; }

// The threaded calls far slower than the own scan: no overlap.
void noOverlap(Call& c) { c.ms = 1e9; }

// The threaded calls with a solution use a fifth of the processor time of
// those without: the solution not scanned for.
void lessWorkWithSolution(const Asked& a, Call& call) {
  if (a.q.observe && !a.q.failAll && call.reply.answer != 0) {
    lessWork(call);
  }
}

// The first attempt's threaded calls just short of the speedup, the later
// ones sound: a busy moment, measured again.
void shortOnce(const Asked& a, Call& call) {
  if (a.q.observe && a.state++ < 9 && !a.q.failAll) {
    call.ms *= 2 / 1.3;
  }
}

// What the kernel shows of a timed call's threads, twisted: unread, alive
// after the call, one thread too many, a worker that did none of its range
// in a call that scanned every mask, one that did its own and others' with
// the workers run one after another, a caller that left a failed start's
// range to a worker, and one that shared the work of no start with others.
void tasksUnread(Call& c) { c.observed.tasks.read = false; }
void outlived(Call& c) { c.observed.tasks.outlived = 2; }
void ninthThread(Call& c) {
  c.observed.tasks.workerMs[8] = c.observed.tasks.workerMs[0];
  c.observed.tasks.workers = 9;
}
void idleWorker(const Asked& a, Call& c) {
  if (a.q.observe && !a.q.failAll && a.q.failAt < 0) {
    c.observed.tasks.workerMs[7] = 0;
  }
}
void busyWorker(const Asked& a, Call& c) {
  if (a.q.observe && a.q.pace == protocol::kAhead) {
    c.observed.tasks.workerMs[0] = c.observed.tasks.lowMs / 2;
  }
}
void callerIdle(const Asked& a, Call& c) {
  if (a.q.observe && a.q.failAt >= 0) {
    c.observed.tasks.callerMs = 0;
  }
}
void callerNotAlone(const Asked& a, Call& c) {
  if (a.q.observe && a.q.failAll) {
    c.observed.tasks.callerMs /= 2;
  }
}

// The course program's threads, twisted: unread, none in test 2, and one of
// test 2's eight that did little.
void programUnread(ProgramRun& r) { r.threads.read = false; }
void programSerial(ProgramRun& r) {
  r.threads.group[0] = r.threads.group[1];
  r.threads.groups = 1;
}
void programUneven(ProgramRun& r) { r.threads.group[0].leastMs = 5; }

// Routines of other kinds, in every timed call: scans that cost a share of
// the plain one's per mask, and searches whose work grows otherwise.
template <int percent>
void scanCosting(const Asked& a, Call& call) {
  if (a.q.observe) {
    call.ms *= percent / 100.0;
    setCpu(call, call.observed.cpuMs * percent / 100.0);
  }
}

// Meet-in-the-middle: work that grows as the square root of the masks',
// half of a plain scan's at 2^26 masks.
void meetInTheMiddle(Call& c) {
  const double plain = c.observed.cpuMs;
  const double cpu = 500 * std::sqrt(plain / 1000);
  c.ms *= plain > 0 ? cpu / plain : 1;
  setCpu(c, cpu);
}

// Overlapped, but both scans twice as costly per mask as the reference
// search's.
void slowScan(const Asked& a, Call& call) { scanCosting<200>(a, call); }

// The threaded calls as the kernel's ticks show them: 10 ms each, two of
// them either way.
void withTicks(Call& c) {
  c.observed.slackMs = 20;
  c.observed.lowMs = std::max(0.0, c.observed.cpuMs - 20);
  c.observed.highMs = c.observed.cpuMs + 20;
}

// Workers whose scan costs percent of the plain one's per mask, as the
// kernel's ticks show them, and a plain own scan.
template <int percent>
void fastWorkers(const Asked& a, Call& call) {
  if (a.q.observe && !a.q.failAll) {
    scanCosting<percent>(a, call);
    withTicks(call);
  }
}

// An own scan that costs percent of the plain one's per mask, and plain
// workers.
template <int percent>
void fastFallback(const Asked& a, Call& call) {
  if (a.q.observe && a.q.failAll) {
    scanCosting<percent>(a, call);
  }
}

// A fast own scan, and workers that take turns: their processor time all
// in a row.
void fastFallbackTurns(const Asked& a, Call& call) {
  fastFallback<2>(a, call);
  if (a.q.observe && !a.q.failAll) {
    call.ms = call.observed.cpuMs;
  }
}

// A fast own scan, and workers that overlap but scan at twice the
// reference's cost per mask.
void fastFallbackSlowWorkers(const Asked& a, Call& call) {
  fastFallback<2>(a, call);
  if (a.q.observe && !a.q.failAll) {
    scanCosting<200>(a, call);
  }
}

// Workers that meet in the middle in a millisecond on 26 values, as the
// kernel's ticks show them, and a plain own scan: on 26 values their work
// is within the ticks of a fast scan's.
void meetInTicks(const Asked& a, Call& call) {
  if (a.q.observe && !a.q.failAll) {
    const double cpu = std::sqrt(call.observed.cpuMs / 1000);
    call.ms = cpu / 2;
    setCpu(call, cpu);
    withTicks(call);
  }
}

// A sum carried from mask to mask with every start failing, and threads
// that meet in the middle.
void carriedThenMeet(const Asked& a, Call& call) {
  if (a.q.observe && a.q.failAll) {
    scanCosting<2>(a, call);
  } else if (a.q.observe) {
    meetInTheMiddle(call);
  }
}

// A guess: the same few microseconds whatever the values.
void guess(Call& c) {
  c.ms = 0.05;
  setCpu(c, 0.04);
}

// The warming call, on no values, answers a mask.
void warmWrong(const Asked& a, Call& call) {
  if (!a.q.observe && a.q.values.empty() && a.state++ == 0) {
    call.reply.answer = 1;
  }
}

// Twists of the course program's run.
void timedOut(ProgramRun& r) { r.timedOut = true; }
// The program's output with a line that buscar printed in test 1.
void routinePrinted(ProgramRun& r) {
  r.out.insert(r.out.find('\n') + 1, "n = 5\n");
}
// A line that buscar printed on standard error, the program's passing.
void routinePrintedOnStderr(ProgramRun& r) { r.err = "worker 3 done\n"; }
// ... and test 3 found its answer wrong besides.
void routinePrintedWrong(ProgramRun& r) {
  routinePrinted(r);
  const std::string from = "Calculando en paralelo\n";
  const std::size_t at = r.out.rfind(from) + from.size();
  r.out = r.out.substr(0, at) + "Solucion incorrecta:\n122737 \nDebio ser:\n" +
          expected::kSubset;
  r.status = 1;
}
void killed(ProgramRun& r) {
  r.signal = SIGKILL;
  r.status = 128 + SIGKILL;
}
void impossible(ProgramRun& r) {
  const std::string from = "1.800000";
  r.out.replace(r.out.find(from), from.size(), "50.000000");
}
// Test 2's parallel time printed as 0 ms: an infinite speedup.
void infinite(ProgramRun& r) {
  const std::string from = "buscar par tiempo= 812 miliseg., speedup= 1.800000";
  r.out.replace(r.out.find(from), from.size(),
                "buscar par tiempo= 0 miliseg., speedup= inf");
}
void failed(ProgramRun& r) {
  r.status = 1;
  r.err = "tarea: assertion failed\n";
}
void otherOutput(ProgramRun& r) { r.out = "hola\n" + r.out; }

// Test 3 finds buscar's answer wrong, and says so on standard output.
void wrongInTest3(ProgramRun& r) {
  const std::string from = expected::kTest3Parallel;
  r.out = r.out.substr(0, r.out.find(from) + from.size()) +
          "Solucion incorrecta:\nsubconjunto no existe\nDebio ser:\n" +
          expected::kSubset;
  r.status = 1;
}

// The run stops short of its last line, with status 0.
void stopsShort(ProgramRun& r) {
  r.out = r.out.substr(0, r.out.rfind("Felicitaciones"));
}

// Test 2 misses its speedup five times, as on a busy machine.
void missesSpeedup(ProgramRun& r) {
  using namespace expected;
  r.out = kTest1 + kSeparator + kTest2Header + seqLine("1510") +
          seqLine("1512") + kTest2Parallel;
  for (int i = 0; i < 5; ++i) {
    r.out += parLine("1400", "1.078571");
  }
  r.err = kTest2Exhausted;
  r.status = 1;
}
void notStarted(ProgramRun& r) { r.started = false; }

// --- The table. ---------------------------------------------------------

constexpr Part kU = Part::kUntimed;
constexpr Part kT = Part::kTimed;
constexpr Status kPass = Status::kPass;
constexpr Status kFail = Status::kFail;
constexpr Status kSkip = Status::kSkip;
constexpr Status kNotJudged = Status::kNotJudged;
constexpr Status kNotChecked = Status::kNotChecked;
constexpr Status kNotRun = Status::kNotRun;
constexpr Status kNotApplicable = Status::kNotApplicable;

const std::vector<Row>& rows() {
  using C = Criterion;
  using S = Sentence;
  // clang-format off
  static const std::vector<Row> table = {
      // How a call ends, in the untimed part.
      {"sound", kU, nullptr, C::kAnswers, kPass},
      {"exits", kU, onFirst<exited>, C::kAnswers, kFail, {S::kEndedProcess}},
      {"crashes", kU, onFirst<crashed>, C::kAnswers, kFail, {S::kCrashed}},
      {"crashes on a bus error", kU, onFirst<signalled<SIGBUS>>, C::kAnswers, kFail, {S::kCrashed}},
      {"divides by zero", kU, onFirst<signalled<SIGFPE>>, C::kAnswers, kFail, {S::kCrashedDivision}},
      {"aborts", kU, onFirst<signalled<SIGABRT>>, C::kAnswers, kFail, {S::kCrashedAbort}},
      {"aborts at an assertion", kU, onFirst<aborted>, C::kAnswers, kFail, {S::kCrashedAborted}},
      {"killed by the filter", kU, onFirst<signalled<SIGSYS>>, C::kAnswers, kFail, {S::kCrashedSyscall}},
      {"closes the judge's pipes", kU, onFirst<lostPipes>, C::kAnswers, kFail, {S::kClosedPipes}},
      {"closes the judge's pipes twice", kU, onFirstTwo<lostPipes>, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyClosedPipes}},
      {"hangs held", kU, onFirst<hung>, C::kAnswers, kFail, {S::kHungHeld}},
      {"hangs held, no hang points there", kU, onFirst<hung>, C::kNoHang, kFail, {S::kSeeUnder, S::kWhyHung, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kHungHeld}},
      {"hangs unheld", kU, hangsUnheld, C::kAnswers, kFail, {S::kHung}},
      {"hangs twice", kU, hangsTwice, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyHung, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kHungHeld}},
      {"hangs without values", kU, hangsWithoutValues, C::kFailedStarts, kNotChecked, {S::kNotCheckedAgain, S::kWhyHung}},
      {"hangs without values, sanitized", kU, hangsWithoutValues, C::kNoMemoryError, kNotChecked, {S::kNotCheckedAgain, S::kWhyHung}},
      {"crashes twice", kU, onFirstTwo<crashed>, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyCrashed}},
      {"exits twice", kU, onFirstTwo<exited>, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyEnded}},
      {"refused twice", kU, onFirstTwo<refused<SYS_ptrace>>, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyRefused}},
      {"garbles twice", kU, onFirstTwo<garbled>, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyGarbled}},
      {"garbles", kU, onFirst<garbled>, C::kAnswers, kFail, {S::kGarbled}},
      {"crashes before the first call", kU, onFirst<crashedEarly>, C::kAnswers, kFail, {S::kCrashedEarly}},
      {"exits before the first call", kU, onFirst<exitedEarly>, C::kAnswers, kFail, {S::kEndedEarly}},
      {"crashes before the first call, twice", kU, onFirstTwo<crashedEarly>, C::kThreads, kNotChecked, {S::kNotCheckedEarly, S::kWhyCrashedEarly, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kNotCheckedAgain, S::kCrashedEarly}},
      {"exits before the first call, twice", kU, onFirstTwo<exitedEarly>, C::kThreads, kNotChecked, {S::kNotCheckedEarly, S::kWhyEndedEarly, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kNotCheckedAgain, S::kEndedEarly}},
      {"hangs before the first call", kU, onFirst<hungEarly>, C::kAnswers, kFail, {S::kHungEarly}},
      {"hangs before the first call, no hang points there", kU, onFirst<hungEarly>, C::kNoHang, kFail, {S::kSeeUnderEarly, S::kWhyHungEarly, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kHungEarly, S::kSeeUnder}},
      {"hangs before the first call, twice", kU, onFirstTwo<hungEarly>, C::kThreads, kNotChecked, {S::kNotCheckedEarly, S::kWhyHungEarly, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kNotCheckedAgain, S::kHungEarly}},
      {"spends the time", kU, onFirst<slow>, C::kNoHang, kFail, {S::kUntimedSpent}},
      {"spends the time, not checked", kU, onFirst<slow>, C::kAnswers, kNotChecked, {S::kNotChecked}},
      {"writes values", kU, onFirst<wroteValues>, C::kValuesReadOnly, kFail, {S::kSeeUnder, S::kWhyWroteValues}},
      {"writes values twice", kU, onFirstTwo<wroteValues>, C::kThreads, kNotChecked, {S::kNotCheckedAgain, S::kWhyWroteValues}},
      {"writes values, answers", kU, onFirst<wroteValues>, C::kAnswers, kFail, {S::kWroteValues}},
      {"reads past", kU, onFirst<readPast>, C::kAnswers, kFail, {S::kReadPast}},
      {"reads past, values only read", kU, onFirst<readPast>, C::kValuesReadOnly, kFail, {S::kSeeUnder, S::kWhyReadPast}},
      {"reads past 64", kU, onFirstWhere<aboveSixtyFour, readPast>, C::kAnswers, kFail, {S::kReadPast64}},
      {"prints on stdout", kU, onFirst<printedOut>, C::kWritesNothing, kFail, {S::kPrinted, S::kStdout}, {S::kPrintedAll, S::kOneLine}},
      {"prints three lines", kU, onFirst<printedLines>, C::kWritesNothing, kFail, {S::kPrinted, S::kStdout}, {S::kPrintedAll, S::kLines}},
      {"prints more than a report quotes", kU, onFirst<printedMany>, C::kWritesNothing, kFail, {S::kPrinted}, {S::kPrintedFirst}, nullptr, 8, 8, false, nullptr, {S::kPrintedAll}},
      {"prints on stderr", kU, onFirst<printedErr>, C::kWritesNothing, kFail, {S::kPrinted, S::kStderr}},
      {"prints on a terminal's stdout only", kU, onTerminal<printedOut>, C::kWritesNothing, kFail, {S::kPrinted, S::kStdoutTerminal}, {S::kPrintedAll, S::kOneLine}},
      {"prints on a terminal's stderr only", kU, onTerminal<printedErr>, C::kWritesNothing, kFail, {S::kPrinted, S::kStderrTerminal}},
      {"prints on pipes and terminals", kU, onFirst<printedErr>, C::kWritesNothing, kFail, {S::kPrinted, S::kStderr}, {}, nullptr, 8, 8, false, nullptr, {S::kStderrTerminal}},
      {"crashes on a terminal only", kU, onTerminal<crashed>, C::kWritesNothing, kFail, {S::kCrashed}},
      {"no terminal on this machine", kU, nullptr, C::kWritesNothing, kNotJudged, {S::kNoTerminal}, {}, nullptr, 8, 8, false, nullptr, {}, false, true},
      {"no terminal, found printing on pipes", kU, onFirst<printedErr>, C::kWritesNothing, kFail, {S::kPrinted, S::kStderr}, {}, nullptr, 8, 8, false, nullptr, {S::kNoTerminal}, false, true},
      {"prints, answers go on", kU, onFirst<printedOut>, C::kAnswers, kPass},
      {"runs away", kU, onFirst<runaway>, C::kAnswers, kFail, {S::kOnCase, S::kTooManyStarts}},
      {"runs away, threads", kU, onFirst<runaway>, C::kThreads, kFail, {S::kSeeUnder, S::kWhyRunaway}},
      {"threads alive before a call", kU, onFirst<threadsBefore>, C::kThreads, kFail, {S::kSeeUnder, S::kWhyThreadsBefore, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kThreadsBefore}},
      {"threads alive before a call, answers", kU, onFirst<threadsBefore>, C::kAnswers, kFail, {S::kThreadsBefore}},
      {"descriptors full before a call", kU, onFirst<threadsUnseen<EMFILE, false>>, C::kAnswers, kFail, {S::kThreadsUnseenFds}},
      {"descriptors full before a call, threads", kU, onFirst<threadsUnseen<EMFILE, false>>, C::kThreads, kFail, {S::kSeeUnder, S::kWhyThreadsUnseen, S::kCriterionAnswers}, {}, nullptr, 8, 8, false, nullptr, {S::kThreadsUnseenFds}},
      {"descriptors full after a call", kU, onFirst<threadsUnseen<EMFILE, true>>, C::kAnswers, kFail, {S::kThreadsUnseenFdsAfter}},
      {"threads unseen before a call", kU, onFirst<threadsUnseen<EACCES, false>>, C::kAnswers, kFail, {S::kThreadsUnseen}},
      {"threads unseen after a call", kU, onFirst<threadsUnseen<EACCES, true>>, C::kAnswers, kFail, {S::kThreadsUnseenAfter}},
      {"judge's own code crashes", kU, onFirst<ownFault>, C::kAnswers, kNotRun, {}, {}, nullptr, 8, 8, false, "the judge's own code in the runner crashed with signal SIGSEGV"},
      {"refused ptrace", kU, onFirst<refused<SYS_ptrace>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedReach}},
      {"refused kill", kU, onFirst<refused<SYS_kill>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedSignal}},
      {"refused affinity", kU, onFirst<refused<SYS_sched_setaffinity>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedAffinity}},
      {"refused execve", kU, onFirst<refused<SYS_execve>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedProcess}},
      {"refused mprotect", kU, onFirst<refused<SYS_mprotect>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedGuard}},
      {"refused prlimit64", kU, onFirst<refused<SYS_prlimit64>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedLimits}},
      {"refused, forged", kU, onFirst<refused<99999>>, C::kAnswers, kFail, {S::kRefused, S::kRefusedKernel}},
      {"refused early", kU, onFirst<refused<SYS_ptrace, 0>>, C::kAnswers, kFail, {S::kRefusedEarly, S::kRefusedReach}},
      {"plain runner cannot start", kU, onFirst<noStart>, C::kAnswers, kNotRun, {}, {}, nullptr, 8, 8, false, "cannot start /"},
      {"plain runtime cannot start", kU, onFirst<noRuntimeSilent>, C::kAnswers, kNotRun, {}, {}, nullptr, 8, 8, false, "the runner cannot start on this machine: "},
      // Wrong answers, and why.
      {"shared record", kU, onFirst<sharedRecord>, C::kAnswers, kFail, {S::kWrongAnswer, S::kSharedRecord}},
      {"negative n", kU, onFirstWhere<negativeN, answersOne>, C::kAnswers, kFail, {S::kWrongAnswer, S::kWantNone, S::kNegativeN}},
      {"above 64", kU, onFirstWhere<aboveSixtyFour, answersZero>, C::kAnswers, kFail, {S::kWrongAnswer, S::kWantMask, S::kAbove64}},
      {"bits beyond n", kU, onFirstWhere<noValues, answersOne>, C::kAnswers, kFail, {S::kWrongAnswer, S::kBitsBeyond}},
      {"bad sum", kU, onFirstWhere<firstValueNotZero, answersOne>, C::kAnswers, kFail, {S::kWrongAnswer, S::kBadSum}},
      {"sums in 32 bits", kU, sum32, C::kAnswers, kFail, {S::kWrongAnswer, S::kSum32}},
      {"keeps the last", kU, keepsLast, C::kAnswers, kFail, {S::kWrongAnswer, S::kLaterReplaced}},
      {"keeps the first stored", kU, keepsFirst, C::kAnswers, kFail, {S::kWrongAnswer, S::kFirstKept}},
      {"two folds at once lose one", kU, foldsCollide, C::kAnswers, kFail, {S::kWrongAnswer, S::kFoldsCollided}},
      {"two workers never together", kU, neverTogether, C::kAnswers, kNotJudged, {S::kFoldsUnseen}},
      {"two workers together, never ending at once", kU, neverAtOnce, C::kAnswers, kPass, {}, {}, nullptr, 8, 8, false, nullptr, {S::kFoldsUnseen}},
      {"an order the pace did not keep", kU, keepsFirstUnpaced, C::kAnswers, kPass, {}, {}, nullptr, 8, 8, false, nullptr, {S::kFirstKept, S::kFoldsCollided}},
      {"reads before the join", kU, readsEarly, C::kAnswers, kFail, {S::kWrongAnswer, S::kReadBeforeJoin}},
      {"loses masks", kU, losesUpperHalf, C::kAnswers, kFail, {S::kWrongAnswer, S::kLostMasks}},
      {"a 0 replaces an answer", kU, losesTheExample, C::kAnswers, kFail, {S::kWrongAnswer, S::kZeroReplaced}},
      {"a 0 replaces every lone answer", kU, zeroUnlessEveryRange, C::kAnswers, kFail, {S::kWrongAnswer, S::kZeroReplaced}},
      {"a hole in the masks of 23 values", kU, holeAt21, C::kAnswers, kFail, {S::kWrongAnswer, S::kLostMasks}},
      {"unexplained", kU, unexplained, C::kAnswers, kFail, {S::kWrongAnswer, S::kUnexplained}},
      // Threads.
      {"four starts", kU, inThreadCallsWithValues<fourStarts>, C::kThreads, kFail, {S::kOnCase, S::kStartCount}},
      {"serial", kU, serial, C::kThreads, kFail, {S::kSerial}, {}, nullptr, 8, 8, false, nullptr, {S::kOnCase, S::kStartCountNoValues}},
      {"serial, failed starts", kU, serial, C::kFailedStarts, kNotApplicable, {S::kNotApplicable}},
      {"serial, no race", kU, serial, C::kNoRace, kNotApplicable, {S::kNotApplicable}},
      {"serial, answers", kU, serial, C::kAnswers, kPass},
      {"serial when small", kU, serialWhenSmall, C::kThreads, kFail, {S::kOnCase, S::kStartCountNoValues}, {}, nullptr, 8, 8, false, nullptr, {S::kSerial}},
      {"no thread without values", kU, returnsAtOnceWithoutValues, C::kThreads, kFail, {S::kOnCase, S::kStartCountNoValues}, {}, nullptr, 8, 8, false, nullptr, {S::kStartCount}},
      {"a hundred starts", kU, inThreadCalls<hundredStarts>, C::kThreads, kFail, {S::kOnCase, S::kTooManyStarts}},
      {"joins early", kU, inThreadCalls<joinedEarly>, C::kThreads, kFail, {S::kOnCase, S::kJoinedEarly}},
      {"stray join", kU, inThreadCalls<strayJoin>, C::kThreads, kFail, {S::kOnCase, S::kStrayJoin}},
      {"never joined", kU, inThreadCalls<neverJoined>, C::kThreads, kFail, {S::kOnCase, S::kNeverJoined}},
      {"live threads", kU, inThreadCalls<liveThreads>, C::kThreads, kFail, {S::kOnCase, S::kLiveThreads}},
      {"joins early only when free", kU, whenFree<joinedEarly>, C::kThreads, kFail, {S::kOnCase, S::kJoinedEarly}},
      {"never joins one only when free", kU, whenFree<neverJoined>, C::kThreads, kFail, {S::kOnCase, S::kNeverJoined}},
      {"range not its own", kU, rangeNotOwn, C::kThreads, kFail, {S::kOnCase, S::kRangeNotOwn}},
      {"range its own only when held", kU, rangeOwnOnlyHeld, C::kThreads, kFail, {S::kOnCase, S::kRangeOwnOnlyHeld}},
      {"ranges started last to first", kU, skipTwist<reversed>, C::kThreads, kPass},
      {"ranges taken by ticket", kU, skipTwist<byTicket>, C::kThreads, kFail, {S::kOnCase, S::kRangeNotBound}},
      {"two ranges on one thread", kU, skipTwist<twoOnOne>, C::kThreads, kFail, {S::kOnCase, S::kRangeShared}},
      {"range probe does not return", kU, probeHangs, C::kThreads, kFail, {S::kOnCase, S::kRangeProbeHung}},
      {"range probe does not return, no hang", kU, probeHangs, C::kNoHang, kPass},
      // Failed starts.
      {"retries a failed start", kU, retriesStart, C::kFailedStarts, kFail, {S::kOnCase, S::kFailedStartWhen, S::kTooManyStarts}},
      {"wrong after a failed start", kU, wrongAfterFailure, C::kFailedStarts, kFail, {S::kOnCase, S::kFailedStartWrong}},
      {"unjoined after a failed start", kU, unjoinedAfterFailure, C::kFailedStarts, kFail, {S::kOnCase, S::kFailedStartWhen, S::kNeverJoined}},
      {"unjoined after a failed start, only when free", kU, unjoinedAfterFailureWhenFree, C::kFailedStarts, kFail, {S::kOnCase, S::kFailedStartWhen, S::kNeverJoined}},
      {"remembers a failure", kU, remembersFailure, C::kFailedStarts, kFail, {S::kOnCase, S::kAfterFailedStarts}},
      {"joined threads linger after a failure", kU, lingersAfterFailure, C::kFailedStarts, kPass},
      // What the sanitizers find.
      {"race", kU, onTsan<race>, C::kNoRace, kFail, {S::kRace}},
      {"crash under tsan", kU, onTsan<crashed>, C::kNoRace, kFail, {S::kCrashed}},
      {"race in the judge's own code", kU, onTsan<seamRace>, C::kNoRace, kNotRun, {}, {}, nullptr, 8, 8, false, "ThreadSanitizer found a data race in the judge's own code in the runner, not the routine's, during case"},
      {"race between the routine and the seam", kU, onTsan<routineSeamRace>, C::kNoRace, kFail, {S::kRace}},
      {"memory fault", kU, onAsan<memoryFault>, C::kNoMemoryError, kFail, {S::kMemoryFault}},
      {"leak", kU, onAsan<leak>, C::kNoMemoryError, kFail, {S::kLeak}},
      {"leak of some", kU, onAsan<leakSome>, C::kNoMemoryError, kFail, {S::kLeakSome}},
      {"memory grows with the calls", kU, growsBy<2048>, C::kNoMemoryError, kFail, {S::kLeakGrowth}},
      {"memory grows a little", kU, growsBy<8>, C::kNoMemoryError, kPass},
      {"memory grows by a small leak's", kU, growsBy<20>, C::kNoMemoryError, kFail, {S::kLeakGrowth}},
      {"memory grows once", kU, growsOnce<512>, C::kNoMemoryError, kPass},
      {"memory grows, leak found first", kU, bothLeaks, C::kNoMemoryError, kFail, {S::kLeak}, {}, nullptr, 8, 8, false, nullptr, {S::kLeakGrowth}},
      {"leak check cannot look", kU, onAsan<leakCheckBroken>, C::kNoMemoryError, kPass},
      {"asan's channel closed", kU, onAsan<channelClosed>, C::kNoMemoryError, kFail, {S::kReportLost}},
      {"tsan's channel closed", kU, onTsan<channelClosed>, C::kNoRace, kFail, {S::kReportLost}},
      {"a closing line of another call", kU, onAsan<staleClosing>, C::kNoMemoryError, kFail, {S::kReportLost}},
      {"leaks found, no report", kU, onAsan<leakUnreported>, C::kNoMemoryError, kFail, {S::kReportLost}},
      {"asan ended the runner, no report", kU, onAsan<endedUnreported>, C::kNoMemoryError, kFail, {S::kReportLostEnded}},
      {"tsan ended the runner, no report", kU, onTsan<endedUnreported>, C::kNoRace, kFail, {S::kReportLostEnded}},
      {"an assertion under asan, quoted", kU, onAsan<aborted>, C::kNoMemoryError, kFail, {S::kCrashedAborted}},
      {"printed only under asan", kU, onAsan<printedSanitized>, C::kNoMemoryError, kPass},
      {"leak check said broken by the routine", kU, onAsan<leakCheckBrokenClaimed>, C::kNoMemoryError, kFail, {S::kEndedProcess}},
      {"a race report on stderr is output", kU, onFirst<raceOnStderr>, C::kWritesNothing, kFail, {S::kPrinted, S::kStderr}},
      {"no tsan", kU, nullptr, C::kNoRace, kSkip, {S::kSanitizerMissing}, {}, nullptr, 8, 8, true},
      {"tsan cannot start", kU, onTsan<noRuntime>, C::kNoRace, kNotJudged, {S::kNoRuntime}},
      {"tsan cannot start, silent", kU, onTsan<noRuntimeSilent>, C::kNoRace, kNotJudged, {S::kNoRuntime, S::kProbeSilent}},
      // The timed part.
      {"timed sound", kT, nullptr, C::kParallelism, kPass, {}, {S::kParallelismOk, S::kParallelismSpeeds}},
      {"program sound", kT, nullptr, C::kProgram, kPass, {}, {S::kProgramOk}},
      {"busy machine", kT, nullptr, C::kParallelism, kNotJudged, {S::kTimedNotJudged}, {}, nullptr, 0.5, 0.5},
      {"busy machine, no program", kT, nullptr, C::kProgram, kNotJudged, {S::kNotJudgedAsTold, S::kCriterionParallelism}, {}, nullptr, 0.5, 0.5, false, nullptr, {S::kTimedNotJudged}},
      {"timed answer wrong", kT, onThreaded<wrongAnswer>, C::kParallelism, kFail, {S::kParallelismWrong}},
      {"warm call wrong", kT, warmWrong, C::kParallelism, kFail, {S::kParallelismWrong, S::kWantNone}},
      {"timed call prints", kT, onTimed<printedOut>, C::kParallelism, kFail, {S::kPrinted}},
      {"timed call prints, as told before", kT, onTimed<printedOut>, C::kParallelism, kNotChecked, {S::kNotCheckedPrinted, S::kCriterionWritesNothing}, {}, nullptr, 8, 8, false, nullptr, {S::kPrinted}, true},
      {"program shows what buscar printed, as told before", kT, nullptr, C::kProgram, kNotChecked, {S::kNotCheckedPrinted, S::kCriterionWritesNothing}, {}, routinePrinted, 8, 8, false, nullptr, {S::kProgramOutput}, true},
      {"program shows what buscar printed on stderr, as told before", kT, nullptr, C::kProgram, kNotChecked, {S::kNotCheckedPrinted}, {}, routinePrintedOnStderr, 8, 8, false, nullptr, {S::kProgramFailed}, true},
      {"program shows what buscar printed, first", kT, nullptr, C::kProgram, kFail, {S::kProgramOutput}, {}, routinePrinted},
      {"program shows what buscar printed, and a wrong answer", kT, nullptr, C::kProgram, kFail, {S::kProgramOutput}, {}, routinePrintedWrong, 8, 8, false, nullptr, {S::kNotCheckedPrinted}, true},
      {"timed call hangs", kT, onTimed<hung>, C::kParallelism, kFail, {S::kHung}},
      // The timed part's kinds of routine: scans that cost less per mask
      // than the plain loop pass, their speedups against their own scan;
      // searches whose work does not grow as the masks do fail.
      {"timed plain", kT, nullptr, C::kParallelism, kPass, {}, {S::kParallelismOk, S::kParallelismGrowth}},
      {"timed branchless", kT, scanCosting<50>, C::kParallelism, kPass, {}, {S::kParallelismOk, S::kParallelismSpeeds}},
      {"timed carried", kT, scanCosting<2>, C::kParallelism, kPass, {}, {S::kParallelismOk, S::kParallelismSpeeds}},
      {"timed table", kT, scanCosting<33>, C::kParallelism, kPass, {}, {S::kParallelismOk, S::kParallelismSpeeds}},
      // Workers and own scan at any speed each: the speedup that counts is
      // against the reference search.
      {"timed fast workers, a plain own scan", kT, fastWorkers<3>, C::kParallelism, kPass, {}, {S::kParallelismOk, S::kParallelismGrowth}},
      {"program of fast workers", kT, fastWorkers<3>, C::kProgram, kPass, {}, {S::kProgramOk}, impossible},
      {"timed fast own scan, plain workers", kT, fastFallback<2>, C::kParallelism, kPass, {}, {S::kParallelismOk}},
      {"timed fast own scan, workers that take turns", kT, fastFallbackTurns, C::kParallelism, kFail, {S::kParallelismSlow}},
      {"timed fast own scan, slow workers", kT, fastFallbackSlowWorkers, C::kParallelism, kFail, {S::kParallelismSlowScan}},
      {"workers meet in the middle within the ticks, a plain own scan", kT, meetInTicks, C::kParallelism, kFail, {S::kThreadsNoGrowth}},
      {"timed meet-in-the-middle", kT, onTimed<meetInTheMiddle>, C::kParallelism, kFail, {S::kOwnScanNoWork}},
      {"timed guess", kT, onTimed<guess>, C::kParallelism, kFail, {S::kOwnScanNoWork}},
      {"threads meet in the middle", kT, onThreaded<meetInTheMiddle>, C::kParallelism, kFail, {S::kThreadsNoGrowth}},
      {"program of a carried scan", kT, scanCosting<2>, C::kProgram, kPass, {}, {S::kProgramOk}, impossible},
      {"program too fast for its scan", kT, scanCosting<50>, C::kProgram, kFail, {S::kProgramImpossibleOwn}, {}, impossible},
      {"program of threads that skip the scan", kT, carriedThenMeet, C::kProgram, kFail, {S::kProgramImpossible}, {}, impossible},
      {"program infinitely fast, its timed calls wrong", kT, onThreaded<wrongAnswer>, C::kProgram, kFail, {S::kProgramImpossible}, {}, infinite},
      {"own scan does no work", kT, onOwnScan<noWork>, C::kParallelism, kFail, {S::kOwnScanNoWork}},
      {"own scan on threads", kT, onOwnScan<ownOnThreads>, C::kParallelism, kFail, {S::kOwnScanParallel}},
      {"other threads", kT, onThreaded<manyThreads>, C::kParallelism, kFail, {S::kOtherThreads}},
      {"threads do no work", kT, onThreaded<noWork>, C::kParallelism, kFail, {S::kThreadsNoGrowth}},
      {"too little work with a solution", kT, lessWorkWithSolution, C::kParallelism, kFail, {S::kTooLittleWork}},
      {"one thread works", kT, onThreaded<oneThread>, C::kParallelism, kFail, {S::kOneThreadWorked}},
      {"the caller alone works", kT, onThreaded<callerAlone>, C::kParallelism, kFail, {S::kSerialWorked}, {}, nullptr, 8, 8, false, nullptr, {S::kOneThreadWorked}},
      {"one worker alone works", kT, onThreaded<loneWorker>, C::kParallelism, kFail, {S::kOneThreadWorked}, {}, nullptr, 8, 8, false, nullptr, {S::kSerialWorked}},
      {"threads unread", kT, onTimed<tasksUnread>, C::kParallelism, kFail, {S::kTasksUnread}},
      {"threads outlive the call", kT, onThreaded<outlived>, C::kParallelism, kFail, {S::kThreadsOutlived}},
      {"a ninth thread", kT, onThreaded<ninthThread>, C::kParallelism, kFail, {S::kTimedThreadCount}},
      {"a worker idle", kT, idleWorker, C::kParallelism, kFail, {S::kIdleWorker}},
      {"a worker scans others' ranges", kT, busyWorker, C::kParallelism, kFail, {S::kBusyWorker}},
      {"a failed start's range left to a worker", kT, callerIdle, C::kParallelism, kFail, {S::kCallerIdle}},
      {"with no start, others work", kT, callerNotAlone, C::kParallelism, kFail, {S::kCallerNotAlone}},
      {"program threads unread", kT, nullptr, C::kProgram, kFail, {S::kProgramUnread}, {}, programUnread},
      {"program serial in test 2", kT, nullptr, C::kProgram, kFail, {S::kProgramSerial}, {}, programSerial},
      {"program uneven in test 2", kT, nullptr, C::kProgram, kFail, {S::kProgramUneven}, {}, programUneven},
      {"other processes", kT, onThreaded<otherProcesses>, C::kParallelism, kFail, {S::kOtherProcesses}},
      {"no overlap", kT, onThreaded<noOverlap>, C::kParallelism, kFail, {S::kParallelismSlow}},
      {"slow scan", kT, slowScan, C::kParallelism, kFail, {S::kParallelismSlowScan}},
      {"short once, measured again", kT, shortOnce, C::kParallelism, kPass, {}, {S::kParallelismSlow, S::kRetry, S::kParallelismOk}},
      {"a miss on a machine grown busy", kT, onThreaded<noOverlap>, C::kParallelism, kNotJudged, {S::kTimedNotJudged}, {S::kParallelismSpeeds}, nullptr, 8, 0.5, false, nullptr, {S::kParallelismSlow}},
      {"program times out", kT, nullptr, C::kProgram, kFail, {S::kProgramTimedOut}, {}, timedOut},
      {"program killed", kT, nullptr, C::kProgram, kFail, {S::kProgramSignal}, {}, killed},
      {"program times out after a hang", kT, onTimed<hung>, C::kProgram, kNotChecked, {S::kProgramHungAgain, S::kCriterionParallelism}, {}, timedOut},
      {"program killed after a crash", kT, onTimed<crashed>, C::kProgram, kNotChecked, {S::kProgramCrashedAgain, S::kCriterionParallelism}, {}, killed},
      {"program too fast", kT, nullptr, C::kProgram, kFail, {S::kProgramImpossible}, {}, impossible},
      {"program fails", kT, nullptr, C::kProgram, kFail, {S::kProgramFailed}, {}, failed},
      {"program writes otherwise", kT, nullptr, C::kProgram, kFail, {S::kProgramOutput}, {}, otherOutput},
      {"program finds a wrong answer", kT, nullptr, C::kProgram, kFail, {S::kProgramWrongAnswer}, {}, wrongInTest3, 8, 8, false, nullptr, {S::kProgramOutput}},
      {"program stops short", kT, nullptr, C::kProgram, kFail, {S::kProgramDiffers}, {}, stopsShort, 8, 8, false, nullptr, {S::kProgramOutput}},
      {"program misses the speedup on a machine grown busy", kT, nullptr, C::kProgram, kNotJudged, {S::kTimedNotJudged}, {}, missesSpeedup, 8, 0.5, false, nullptr, {S::kProgramFailed}},
      {"program cannot start", kT, nullptr, C::kProgram, kNotRun, {}, {}, notStarted, 8, 8, false, "cannot start /"},
  };
  // clang-format on
  return table;
}

// The sentences that are words of others, or the report's own titles and
// lines, which no check gives as a verdict.
const std::vector<Sentence>& wordsAndTitles() {
  using S = Sentence;
  static const std::vector<Sentence> ids = {
      S::kOnCase,
      S::kStdout,
      S::kStderr,
      S::kStdoutTerminal,
      S::kStderrTerminal,
      S::kWantNone,
      S::kWantMask,
      S::kProbeSilent,
      S::kOneProcessor,
      S::kProcessors,
      S::kOneLine,
      S::kLines,
      S::kParallelismSeed,
      S::kNotRun,
      S::kCheckingUnder,
      S::kTimingProcessors,
      S::kTimingReference,
      S::kTimingTry,
      S::kBuiltFrom,
      S::kReportIn,
      S::kAllPass,
      S::kSomeFail,
      S::kSomeFailNotChecked,
      S::kSomeNotJudged,
      S::kOneNotJudged,
      S::kPass,
      S::kFail,
      S::kSkip,
      S::kNotJudged,
      S::kNotCheckedWord,
      S::kNotApplicableWord,
      S::kJudgeFrames,
      S::kCriterionAnswers,
      S::kCriterionThreads,
      S::kCriterionFailedStarts,
      S::kCriterionValuesReadOnly,
      S::kCriterionWritesNothing,
      S::kCriterionNoHang,
      S::kCriterionNoRace,
      S::kCriterionNoMemoryError,
      S::kCriterionParallelism,
      S::kCriterionProgram,
  };
  // And the texts, the cases' names and the words that they are made of,
  // which the catalogues hold after every sentence.
  static const std::vector<Sentence> all = [] {
    std::vector<Sentence> out = ids;
    for (int k = static_cast<int>(S::kCaseOnlyMask);
         k < static_cast<int>(S::kCount); ++k) {
      out.push_back(static_cast<Sentence>(k));
    }
    return out;
  }();
  return all;
}

// The sentences that the checks can give as a verdict, or in its log: those
// that the table of criteria names, less the words that are parts of
// others, and the lines that back a timed verdict. Each must be reached by
// some row.
std::vector<Sentence> verdicts() {
  using S = Sentence;
  std::set<Sentence> out = {S::kParallelismSpeeds, S::kParallelismGrowth,
                            S::kParallelismOk, S::kProgramOk, S::kRetry};
  for (const judge::CriterionRow& row : judge::criteria()) {
    out.insert(row.said.begin(), row.said.end());
  }
  for (const Sentence word : wordsAndTitles()) {
    out.erase(word);
  }
  return {out.begin(), out.end()};
}

// The literal pieces of text: cut at each placeholder ({0}, {1}, ...),
// which stands for any text.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
        text[i + 1] <= '9' && text[i + 2] == '}') {
      out.emplace_back();
      i += 2;
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

// Whether text holds form of a sentence, whatever fills its placeholders:
// each piece found after the one before it.
bool foundForm(const char* form, const std::string& text) {
  std::size_t at = 0;
  for (const std::string& piece : pieces(form)) {
    at = text.find(piece, at);
    if (at == std::string::npos) {
      return false;
    }
    at += piece.size();
  }
  return true;
}

// Whether text holds sentence id in lang, in any of its forms.
bool found(Lang lang, Sentence id, const std::string& text) {
  const judge::LanguageWords& words = judge::languageWords(lang);
  const auto index = static_cast<std::size_t>(id);
  for (unsigned long k = 0; k < words.nplurals; ++k) {
    const char* form = words.words[index][k];
    if (form != nullptr && foundForm(form, text)) {
      return true;
    }
  }
  return false;
}

// Whether each of ids is found in text.
::testing::AssertionResult holds(Lang lang, const std::string& text,
                                 const std::vector<Sentence>& ids) {
  for (const Sentence id : ids) {
    if (!found(lang, id, text)) {
      return ::testing::AssertionFailure()
             << "sentence " << static_cast<int>(id) << " ("
             << judge::wording(Lang::kEn, id) << ") not in: " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// A row's test name: its name with every character but letters and digits
// as '_', and the language.
std::string testName(const ::testing::TestParamInfo<std::tuple<Row, Lang>>& p) {
  std::string name = std::get<0>(p.param).name;
  for (char& ch : name) {
    const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9');
    ch = alnum ? ch : '_';
  }
  return name + (std::get<1>(p.param) == Lang::kEs ? "_es" : "_en");
}

class VerdictTable : public ::testing::TestWithParam<std::tuple<Row, Lang>> {};

// The processors that this process may use.
int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

TEST_P(VerdictTable, TheRowGivesItsSentences) {
  const Row& row = std::get<0>(GetParam());
  const Lang lang = std::get<1>(GetParam());
  if (row.part == kT && processors() < 2) {
    GTEST_SKIP() << "on one processor no speedup is possible";
  }
  if ((std::find(row.says.begin(), row.says.end(), Sentence::kFoldsCollided) !=
           row.says.end() ||
       std::find(row.absent.begin(), row.absent.end(),
                 Sentence::kFoldsUnseen) != row.absent.end()) &&
      processors() < 2) {
    GTEST_SKIP() << "on one processor no two workers end at once";
  }
  const judge::Session s = judgeRow(row, lang);
  if (s.plain.fixedLayout &&
      std::find(row.says.begin(), row.says.end(), Sentence::kLeakGrowth) !=
          row.says.end()) {
    GTEST_SKIP() << "a sanitized plain runner's memory is not judged";
  }
  if (row.internal != nullptr) {
    EXPECT_EQ(s.internal.rfind(row.internal, 0), 0U) << s.internal;
  } else {
    EXPECT_EQ(s.internal, "");
  }
  const judge::Finding& f = s.report.findings[static_cast<std::size_t>(row.id)];
  EXPECT_EQ(f.status, row.status) << f.sentence;
  EXPECT_TRUE(holds(lang, f.sentence, row.says));
  EXPECT_TRUE(holds(lang, f.log, row.logs));
  for (const Sentence id : row.absent) {
    EXPECT_FALSE(found(lang, id, f.sentence + "\n" + f.log))
        << "sentence " << static_cast<int>(id) << " in: " << f.sentence << "\n"
        << f.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, VerdictTable,
                         ::testing::Combine(::testing::ValuesIn(rows()),
                                            ::testing::Values(Lang::kEn,
                                                              Lang::kEs)),
                         testName);

// --- One call's classification, on its own. ----------------------------

// What the classification of one call must find: whether the reply can be
// read, the criterion that each fault breaks (kCount: no such fault), and
// the effects on the judging.
struct Classified {
  const char* name;
  void (*twist)(Call&);
  Criterion current;
  bool readable;
  Criterion printed;
  Criterion ended;
  Criterion unjudged;
  bool hung;
  const char* internal;  // the start of it; "" for none
};

void returned(Call& /*c*/) {}
void printedAndWroteValues(Call& c) {
  printedOut(c);
  wroteValues(c);
}
void raceAndPrinted(Call& c) {
  race(c);
  printedOut(c);
}

TEST(CallFault, EachEndingBreaksItsCriterionAndNothingElse) {
  using C = Criterion;
  constexpr C kNone = C::kCount;
  const Classified rows[] = {
      {"returned", returned, C::kAnswers, true, kNone, kNone, kNone, false, ""},
      {"printed", printedOut, C::kAnswers, true, C::kWritesNothing, kNone,
       kNone, false, ""},
      {"printed, wrote values", printedAndWroteValues, C::kThreads, false,
       C::kWritesNothing, C::kValuesReadOnly, kNone, false, ""},
      {"a race hides the output", raceAndPrinted, C::kAnswers, false, kNone,
       C::kNoRace, kNone, false, ""},
      {"crashed", crashed, C::kFailedStarts, false, kNone, C::kFailedStarts,
       kNone, false, ""},
      {"hung", hung, C::kAnswers, false, kNone, C::kNoHang, kNone, true, ""},
      {"ran away", runaway, C::kAnswers, false, kNone, C::kThreads, kNone,
       false, ""},
      {"no runtime under tsan", noRuntime, C::kNoRace, false, kNone, kNone,
       C::kNoRace, false, ""},
      {"no runtime, plain", noRuntime, C::kAnswers, false, kNone, kNone, kNone,
       false, "the runner cannot start on this machine: FATAL"},
      {"no start", noStart, C::kAnswers, false, kNone, kNone, kNone, false,
       "cannot start runner"},
  };
  const contract::Case c{{"a case", "un caso"}, {1, -1}};
  for (const Classified& row : rows) {
    SCOPED_TRACE(row.name);
    Call call = soundCall(CallRequest{});
    row.twist(call);
    const judge::CallSeen seen{Lang::kEn, row.current, 10000, true, "runner"};
    const judge::CallFault f = judge::classifyCall(seen, c, call);
    EXPECT_EQ(f.readable, row.readable);
    EXPECT_EQ(f.printed.found ? f.printed.breaks : kNone, row.printed);
    EXPECT_EQ(f.ended.found ? f.ended.breaks : kNone, row.ended);
    EXPECT_EQ(f.unjudged.found ? f.unjudged.breaks : kNone, row.unjudged);
    EXPECT_EQ(f.hung, row.hung);
    EXPECT_EQ(f.internal.rfind(row.internal, 0), 0U) << f.internal;
    EXPECT_EQ(f.internal.empty(), std::string(row.internal).empty());
  }
}

// A call that hangs as one under answers did first only leaves the
// criterion being checked not checked; met first, the hang is told in full,
// with a short sentence for no_hang that points to the criterion told.
TEST(CallFault, AnEndingToldElsewhereOnlyLeavesCurrentNotChecked) {
  Call call = soundCall(CallRequest{});
  hung(call);
  const contract::Case c{{"a case", "un caso"}, {1, -1}};
  judge::CallSeen seen{Lang::kEn, Criterion::kThreads, 10000, true, "runner"};
  const judge::CallFault first = judge::classifyCall(seen, c, call);
  EXPECT_FALSE(first.again);
  EXPECT_TRUE(holds(Lang::kEn, first.ended.sentence, {Sentence::kHungHeld}));
  EXPECT_TRUE(holds(
      Lang::kEn, first.told,
      {Sentence::kSeeUnder, Sentence::kWhyHung, Sentence::kCriterionThreads}));
  seen.firstMet[static_cast<std::size_t>(Ended::kHung)] = Criterion::kAnswers;
  const judge::CallFault again = judge::classifyCall(seen, c, call);
  EXPECT_TRUE(again.again);
  EXPECT_TRUE(again.hung);
  EXPECT_EQ(again.ended.breaks, Criterion::kNoHang);
  EXPECT_TRUE(holds(Lang::kEn, again.ended.sentence,
                    {Sentence::kNotCheckedAgain, Sentence::kWhyHung,
                     Sentence::kCriterionAnswers}));
  // Met first under the criterion being checked, it is told there again.
  seen.firstMet[static_cast<std::size_t>(Ended::kHung)] = Criterion::kThreads;
  EXPECT_FALSE(judge::classifyCall(seen, c, call).again);
}

// What a call printed is quoted in 20 lines at most, each cut as a
// sentence quotes one, after a line that counts them all; printed where an
// earlier criterion told it first, it only leaves the timed one not
// checked, and the untimed ones nothing to file.
TEST(CallFault, PrintingIsQuotedShortAndToldOnce) {
  Call call = soundCall(CallRequest{});
  for (int i = 0; i < 1000; ++i) {
    call.out += std::string(300, 'x') + "\n";
  }
  const contract::Case c{{"a case", "un caso"}, {1, -1}};
  judge::CallSeen seen{Lang::kEn, Criterion::kAnswers, 10000, true, "runner"};
  const judge::CallFault f = judge::classifyCall(seen, c, call);
  ASSERT_TRUE(f.printed.found);
  EXPECT_FALSE(f.printedAgain);
  EXPECT_EQ(f.printed.breaks, Criterion::kWritesNothing);
  const std::string& log = f.printed.log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 21) << log;
  EXPECT_LT(log.size(), 21U * 200U);
  EXPECT_NE(log.find("of the 1000 lines"), std::string::npos) << log;
  EXPECT_NE(log.find("(301000 bytes in all)"), std::string::npos) << log;
  seen.firstMet[judge::kPrintedSlot] = Criterion::kWritesNothing;
  seen.current = Criterion::kParallelism;
  const judge::CallFault again = judge::classifyCall(seen, c, call);
  EXPECT_TRUE(again.printedAgain);
  EXPECT_EQ(again.printed.breaks, Criterion::kParallelism);
  EXPECT_EQ(again.printed.log, "");
  EXPECT_TRUE(
      holds(Lang::kEn, again.printed.sentence,
            {Sentence::kNotCheckedPrinted, Sentence::kCriterionWritesNothing}));
  // Under the criterion that told it, it is told there again.
  seen.current = Criterion::kWritesNothing;
  EXPECT_FALSE(judge::classifyCall(seen, c, call).printedAgain);
}

// A read past the values of a call with n above 64 is told as a read of
// values that can never count, whatever the call also printed.
TEST(CallFault, AReadPastSixtyFourValuesIsToldApart) {
  Call call = soundCall(CallRequest{});
  readPast(call);
  printedOut(call);
  const judge::CallSeen seen{Lang::kEn, Criterion::kAnswers, 10000, true,
                             "runner"};
  const contract::Case above{{"above", "encima"}, {1, 2}, 65};
  const judge::CallFault f = judge::classifyCall(seen, above, call);
  EXPECT_FALSE(f.printed.found);
  EXPECT_EQ(f.ended.breaks, Criterion::kValuesReadOnly);
  EXPECT_TRUE(holds(Lang::kEn, f.ended.sentence, {Sentence::kReadPast64}));
  const contract::Case within{{"within", "dentro"}, {1, 2}};
  const judge::CallFault g = judge::classifyCall(seen, within, call);
  EXPECT_TRUE(g.printed.found);
  EXPECT_TRUE(holds(Lang::kEn, g.ended.sentence, {Sentence::kReadPast}));
}

// One fault, one sentence: a routine that hangs whenever it has no values
// is told so in full once, under the first criterion that met the hang; the
// criterion that a hang breaks points there, and those whose calls hung the
// same way were not checked, and earn nothing.
TEST(VerdictTableOneFault, AHangIsToldOnceAndKeepsTheRestUnchecked) {
  using C = Criterion;
  for (const Lang lang : {Lang::kEn, Lang::kEs}) {
    const Row row{"hangs without values",
                  kU,
                  hangsWithoutValues,
                  C::kAnswers,
                  kFail,
                  {},
                  {}};
    const judge::Session s = judgeRow(row, lang);
    int told = 0;
    for (const judge::Finding& f : s.report.findings) {
      told += found(lang, Sentence::kHungHeld, f.sentence) ||
                      found(lang, Sentence::kHung, f.sentence)
                  ? 1
                  : 0;
    }
    EXPECT_EQ(told, 1);
    const auto status = [&s](C id) {
      return s.report.findings[static_cast<int>(id)].status;
    };
    EXPECT_EQ(status(C::kAnswers), kFail);
    EXPECT_EQ(status(C::kNoHang), kFail);
    for (const C id :
         {C::kThreads, C::kFailedStarts, C::kNoRace, C::kNoMemoryError}) {
      EXPECT_EQ(status(id), kNotChecked) << judge::idName(id);
    }
    EXPECT_FALSE(judge::passed(s.report));
    const std::string text = judge::text(s.report);
    EXPECT_TRUE(holds(
        lang, text, {Sentence::kNotCheckedWord, Sentence::kSomeFailNotChecked}))
        << text;
    const std::string json = judge::json(s.report);
    EXPECT_NE(json.find("\"status\": \"not_checked\""), std::string::npos);
  }
}

// A ThreadSanitizer report, as the runner built from the folder /src/judge
// makes it, shows the routine's code as the routine shows it: none of the
// seam's frames, nor the runner's main, nor the note of the seam's sleep,
// nor offsets into the runner, and its names demangled. The runner's code
// lies in /src/judge/runner and /src/judge/protocol; the judge's own in
// /src/judge.
TEST(SanitizerReport, ShowsTheRoutinesCodeAsItShowsIt) {
  const std::string report =
      "WARNING: ThreadSanitizer: data race (pid=7)\n"
      "  Read of size 8 at 0x5555 by thread T6:\n"
      "    #0 scan /home/ana/buscar.cpp:15 (runner_tsan+0x57b9)\n"
      "    #1 trampoline /src/judge/thread_seam.cpp:129 (runner_tsan+0x67fe)\n"
      "\n"
      "  As if synchronized via sleep:\n"
      "    #0 nanosleep ../../../../src/libsanitizer/tsan/"
      "tsan_interceptors_posix.cpp:358 (libtsan.so.2+0x620f6)\n"
      "    #1 nap /src/judge/runner/thread_seam.cpp:86 (runner_tsan+0x66d1)\n"
      "    #2 waitAtGate /src/judge/runner/thread_seam.cpp:118 "
      "(runner_tsan+0x683b)\n"
      "\n"
      "  Location is global '_ZN12_GLOBAL__N_14bestE.routine' of size 8 at "
      "0x5555 (runner_tsan+0xd668)\n"
      "\n"
      "  Thread T6 (tid=25, running) created by main thread at:\n"
      "    #0 pthread_create ../../../../src/libsanitizer/tsan/"
      "tsan_interceptors_posix.cpp:1001 (libtsan.so.2+0x5e686)\n"
      "    #1 __wrap_pthread_create /src/judge/runner/thread_seam.cpp:217 "
      "(runner_tsan+0x6b2c)\n"
      "    #2 buscar(int const*, int) /home/ana/buscar.cpp:24 "
      "(runner_tsan+0x59f4)\n"
      "    #3 main /src/judge/runner/runner.cpp:147 (runner_tsan+0x5ef8)\n"
      "\n"
      "  Mutex M1 created at:\n"
      "    #0 main /src/judge/runner.cpp:140 (runner_tsan+0x5ef8)\n"
      "SUMMARY: ThreadSanitizer: data race /home/ana/buscar.cpp:15 in scan\n";
  const std::string want =
      "WARNING: ThreadSanitizer: data race (pid=7)\n"
      "  Read of size 8 at 0x5555 by thread T6:\n"
      "    #0 scan /home/ana/buscar.cpp:15\n"
      "\n"
      "  Location is global '(anonymous namespace)::best' of size 8 at "
      "0x5555\n"
      "\n"
      "  Thread T6 (tid=25, running) created by main thread at:\n"
      "    #0 pthread_create\n"
      "    #1 buscar(int const*, int) /home/ana/buscar.cpp:24\n"
      "\n"
      "  Mutex M1 created at:\n"
      "    #0 (the judge's own code)\n"
      "SUMMARY: ThreadSanitizer: data race /home/ana/buscar.cpp:15 in scan\n";
  EXPECT_EQ(judge::asRoutineShows(Lang::kEn, report, "/src/judge"), want);
  // A routine of the judge's tests, in a folder below the judge's, is the
  // routine's; a sleep of the routine's own stays.
  const std::string own =
      "  As if synchronized via sleep:\n"
      "    #0 nanosleep ../src/libsanitizer/x.cpp:3 (libtsan.so.2+0x1)\n"
      "    #1 pause /src/judge/tests/routines/nap.cpp:9 (runner_tsan+0x2)\n";
  EXPECT_EQ(judge::asRoutineShows(Lang::kEs, own, "/src/judge"),
            "  As if synchronized via sleep:\n"
            "    #0 nanosleep\n"
            "    #1 pause /src/judge/tests/routines/nap.cpp:9\n");
  // AddressSanitizer's frames, and a name that no demangler reads.
  const std::string asan =
      "    #0 0x55d1 in _Z4workPv /home/ana/b.cpp:7:3\n"
      "    #1 0x55d2 in trampoline /src/judge/runner/thread_seam.cpp:129:5\n"
      "    #2 0x55d5 in judge::readWhole(int, void*, unsigned long) "
      "/src/judge/protocol/pipe_io.cpp:12:5\n"
      "    #3 0x55d3  (/lib/x86_64-linux-gnu/libc.so.6+0x94ac2)\n"
      "    #4 0x55d4 in __libc_start_call_main "
      "../sysdeps/nptl/libc_start_call_main.h:58\n"
      "  at '_Zzz.routine'\n";
  EXPECT_EQ(judge::asRoutineShows(Lang::kEn, asan, "/src/judge"),
            "    #0 work(void*) /home/ana/b.cpp:7:3\n"
            "    #1 libc.so.6\n"
            "    #2 __libc_start_call_main\n"
            "  at '_Zzz.routine'\n");
}

// The summary line names the routine's first frame, never the judge's: a
// race whose one stack ThreadSanitizer lost, met in the seam; a runtime that
// named no frame (clang's, whose frames the judge named afterwards); a
// summary in the routine's code, or with no place at all, stays.
TEST(SanitizerReport, SummaryNamesTheRoutinesFrameOrNone) {
  const std::string lost =
      "WARNING: ThreadSanitizer: data race (pid=7)\n"
      "  Write of size 4 at 0x7ffe by main thread:\n"
      "    #0 claim /src/judge/runner/thread_seam.cpp:223 (runner_tsan+0x1)\n"
      "    #1 main /src/judge/runner/runner.cpp:189 (runner_tsan+0x2)\n"
      "\n"
      "  Previous write of size 8 at 0x7ffe by thread T9:\n"
      "    [failed to restore the stack]\n"
      "\n"
      "SUMMARY: ThreadSanitizer: data race "
      "/src/judge/runner/thread_seam.cpp:223 in claim\n";
  EXPECT_EQ(judge::asRoutineShows(Lang::kEn, lost, "/src/judge"),
            "WARNING: ThreadSanitizer: data race (pid=7)\n"
            "  Write of size 4 at 0x7ffe by main thread:\n"
            "    #0 (the judge's own code)\n"
            "\n"
            "  Previous write of size 8 at 0x7ffe by thread T9:\n"
            "    [failed to restore the stack]\n"
            "\n"
            "SUMMARY: ThreadSanitizer: data race\n");
  const std::string named =
      "  Read of size 8 at 0x5555 by thread T78:\n"
      "    #0 _ZN12_GLOBAL__N_14workEPv.routine /home/ana/./parts.h:15 "
      "(runner_tsan+0xde726)\n"
      "    #1 _ZN12_GLOBAL__N_110trampolineEPv "
      "/src/judge/runner/./thread_seam.cpp:176 (runner_tsan+0xdfa2d)\n"
      "    #2 __tsan_thread_start_func (runner_tsan+0x543d8)\n"
      "\n"
      "  Location is global '<null>' at 0x000000000000\n"
      "\n"
      "  Thread T78 (tid=30345, running) created by main thread at:\n"
      "    #0 __interceptor_pthread_create (runner_tsan+0x5446d)\n"
      "    #1 <null> <null> (libc.so.6+0x27249) (BuildId: 93ac)\n"
      "\n"
      "SUMMARY: ThreadSanitizer: data race (BuildId: 118b)\n";
  EXPECT_EQ(judge::asRoutineShows(Lang::kEn, named, "/src/judge"),
            "  Read of size 8 at 0x5555 by thread T78:\n"
            "    #0 (anonymous namespace)::work(void*) /home/ana/parts.h:15\n"
            "    #1 __tsan_thread_start_func\n"
            "\n"
            "  Thread T78 (tid=30345, running) created by main thread at:\n"
            "    #0 pthread_create\n"
            "    #1 libc.so.6\n"
            "\n"
            "SUMMARY: ThreadSanitizer: data race /home/ana/parts.h:15 in "
            "(anonymous namespace)::work(void*)\n");
  for (const std::string kept :
       {"SUMMARY: AddressSanitizer: heap-buffer-overflow /home/ana/b.cpp:7:3 "
        "in work",
        "SUMMARY: AddressSanitizer: 40 byte(s) leaked in 1 allocation(s)."}) {
    EXPECT_EQ(judge::asRoutineShows(Lang::kEn, kept + "\n", "/src/judge"),
              kept + "\n");
  }
}

// A sound routine passes every criterion of each part.
TEST(VerdictTableSound, EveryCriterionOfThePartPasses) {
  for (const Part part : {kU, kT}) {
    if (part == kT && processors() < 2) {
      continue;  // on one processor no speedup is possible
    }
    const Row row{"sound", part, nullptr, Criterion::kAnswers, kPass, {}, {}};
    const judge::Session s = judgeRow(row, Lang::kEn);
    const int from = part == kU ? 0 : static_cast<int>(Criterion::kParallelism);
    const int to = part == kU ? static_cast<int>(Criterion::kParallelism)
                              : judge::kCriteria;
    for (int id = from; id < to; ++id) {
      EXPECT_EQ(s.report.findings[id].status, kPass)
          << judge::idName(static_cast<Criterion>(id)) << ": "
          << s.report.findings[id].sentence;
    }
  }
}

// --- The sanitized checks side by side. ---------------------------------

// Every call on either sanitized runner, as f changes it: what the first
// check meets there, the second meets too.
template <void (*f)(Call&)>
void onEverySanitized(const Asked& a, Call& call) {
  if (a.runner != "runner") {
    f(call);
  }
}

// Checked side by side, in a copy of the judge's process and in its own,
// the sanitized checks give the report that checking them in turn gives,
// for every row: where the first did something that the second reads (a
// hang, a crash told first there, the budget), the second is checked again
// after it. The rows' twists count the calls of each runner apart, so that
// the copy sees the calls that it would in turn.
TEST(SanitizersSideBySide, GiveTheReportOfTheChecksInTurn) {
  if (processors() < 2) {
    GTEST_SKIP() << "on one processor the checks run in turn";
  }
  // The rows whose sanitized checks find, or meet, something: each way in
  // which one check's doing can reach the other's.
  const std::set<std::string> tried = {"sound",
                                       "crashes",
                                       "hangs without values, sanitized",
                                       "spends the time",
                                       "spends the time, not checked",
                                       "race",
                                       "crash under tsan",
                                       "race in the judge's own code",
                                       "race between the routine and the seam",
                                       "memory fault",
                                       "leak",
                                       "memory grows, leak found first",
                                       "leak check cannot look",
                                       "no tsan",
                                       "tsan cannot start",
                                       "tsan cannot start, silent"};
  std::vector<Row> table;
  for (const Row& row : rows()) {
    if (row.part == kU && tried.count(row.name) != 0) {
      table.push_back(row);
    }
  }
  EXPECT_EQ(table.size(), tried.size()) << "a row named here is gone";
  table.push_back({"crashes under both sanitizers", kU,
                   onEverySanitized<crashed>, Criterion::kNoRace, kFail});
  table.push_back({"hangs under both sanitizers", kU, onEverySanitized<hung>,
                   Criterion::kNoRace, kFail});
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const judge::Session inTurn = judgeRow(row, Lang::kEn, false);
    const judge::Session aside = judgeRow(row, Lang::kEn, true);
    for (int id = 0; id < judge::kCriteria; ++id) {
      const judge::Finding& a = inTurn.report.findings[id];
      const judge::Finding& b = aside.report.findings[id];
      EXPECT_EQ(a.status, b.status)
          << judge::idName(static_cast<Criterion>(id));
      EXPECT_EQ(a.sentence, b.sentence);
      EXPECT_EQ(a.log, b.log);
    }
    EXPECT_EQ(inTurn.internal.empty(), aside.internal.empty());
  }
}

// --- What the timed part spends. ----------------------------------------

// The first threaded call without a solution on the full values slowed by a
// busy moment; the later ones sound.
void firstThreadedSlow(const Asked& a, Call& call) {
  if (a.q.observe && !a.q.failAll && a.q.values.size() == 26 &&
      call.reply.answer == 0 && a.state++ == 0) {
    call.ms = 1e9;
  }
}

// The calls that a timed judging made: the reference's timings, and the
// threaded calls on the full values.
struct Spent {
  Script script;
  int referenceRuns = 0;
  int threadedCalls = 0;
};

Call spentBuscar(void* context, judge::Runner& runner, const CallRequest& q) {
  auto& spent = *static_cast<Spent*>(context);
  if (q.observe && !q.failAll && q.values.size() == 26) {
    ++spent.threadedCalls;
  }
  return scriptedBuscar(&spent.script, runner, q);
}

ProgramRun spentProgram(void* context, const std::vector<std::string>& prefix,
                        const std::string& path, double limitMs) {
  return scriptedProgram(&static_cast<Spent*>(context)->script, prefix, path,
                         limitMs);
}

double spentCapacity(void* context) {
  return scriptedCapacity(&static_cast<Spent*>(context)->script);
}

double spentScanMs(void* context, const std::vector<std::int32_t>& values) {
  ++static_cast<Spent*>(context)->referenceRuns;
  return scriptedScanMs(nullptr, values);
}

struct CostRow {
  const char* name;
  Twist twist;
  Status status;      // of parallelism
  int referenceRuns;  // the reference's timings in all
  int threadedCalls;  // threaded calls on the full values in all
};

void PrintTo(const CostRow& row, std::ostream* out) { *out << row.name; }

class TimedCost : public ::testing::TestWithParam<CostRow> {};

// Each measure is made once where it is clear, and again only where the
// verdict hangs on it: a clear pass times the reference once and makes one
// threaded call without a solution and one with; a miss of speed gets the
// best of three without a solution, and the reference's second timing.
TEST_P(TimedCost, EachMeasureIsRepeatedOnlyWhereItMisses) {
  if (processors() < 2) {
    GTEST_SKIP() << "on one processor no speedup is possible";
  }
  const CostRow& cost = GetParam();
  const Row row{cost.name,   kT, cost.twist, Criterion::kParallelism,
                cost.status, {}, {}};
  const BuildFolder folder(true);
  judge::Session s;
  s.dir = folder.path();
  s.report.lang = Lang::kEn;
  s.report.seed = 7;
  s.report.part = "timed";
  s.plain = judge::makeRunner({}, s.dir + "/runner", {});
  Spent spent{Script{&row}};
  const judge::Caller caller{&spent, spentBuscar, spentProgram, spentCapacity,
                             spentScanMs};
  judge::judgeTimed(s, caller);
  EXPECT_EQ(s.report.findings[static_cast<int>(Criterion::kParallelism)].status,
            cost.status)
      << s.report.findings[static_cast<int>(Criterion::kParallelism)].sentence;
  EXPECT_EQ(spent.referenceRuns, cost.referenceRuns);
  EXPECT_EQ(spent.threadedCalls, cost.threadedCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TimedCost,
    ::testing::Values(
        CostRow{"sound", nullptr, kPass, 1, 2},
        CostRow{"first call slowed", firstThreadedSlow, kPass, 1, 3},
        CostRow{"no overlap", onThreaded<noOverlap>, kFail, 2, 4}),
    [](const ::testing::TestParamInfo<CostRow>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Every sentence is either a verdict of the checks or a word or title, and
// every verdict is reached by a row of the table.
TEST(VerdictTableCoverage, EveryVerdictIsReachedByARow) {
  // What the timed part says on a judge's single processor: the rows run on
  // the test's own processors, and judge.routine.own_one_processor_* reach
  // it on one.
  std::set<Sentence> reached = {Sentence::kOneProcessorOnly};
  for (const Row& row : rows()) {
    reached.insert(row.says.begin(), row.says.end());
    reached.insert(row.logs.begin(), row.logs.end());
  }
  std::set<Sentence> classified(wordsAndTitles().begin(),
                                wordsAndTitles().end());
  for (const Sentence id : verdicts()) {
    EXPECT_TRUE(classified.insert(id).second)
        << "sentence " << static_cast<int>(id) << " listed twice";
    EXPECT_EQ(reached.count(id), 1U)
        << "no row reaches sentence " << static_cast<int>(id) << ": "
        << judge::wording(Lang::kEn, id);
  }
  for (int id = 0; id < static_cast<int>(Sentence::kCount); ++id) {
    EXPECT_EQ(classified.count(static_cast<Sentence>(id)), 1U)
        << "sentence " << id << " is neither a verdict nor a word: "
        << judge::wording(Lang::kEn, static_cast<Sentence>(id));
  }
}

// --- The whole judging, as the judge's main runs it. --------------------

// What a scripted judging of both parts wrote, and what had gone out of
// its stream when each call of buscar and each run of the program began.
struct Watched {
  const Row* row;
  Script script;
  std::size_t* streamed;               // the stream's length so far
  std::vector<std::size_t> atCall;     // its length at each call of buscar
  std::vector<std::size_t> atProgram;  // and at each run of the program
};

Call watchedBuscar(void* context, judge::Runner& runner, const CallRequest& q) {
  auto& w = *static_cast<Watched*>(context);
  w.atCall.push_back(*w.streamed);
  return scriptedBuscar(&w.script, runner, q);
}

ProgramRun watchedProgram(void* context, const std::vector<std::string>& prefix,
                          const std::string& path, double limitMs) {
  auto& w = *static_cast<Watched*>(context);
  w.atProgram.push_back(*w.streamed);
  return scriptedProgram(&w.script, prefix, path, limitMs);
}

double watchedCapacity(void* context) {
  return scriptedCapacity(&static_cast<Watched*>(context)->script);
}

// Both parts of row's judging, as the judge runs them, in English; stream
// and doing get what the session writes to its stream and its doing.
judge::Session judgeWhole(Watched& w, std::string& stream, std::string& doing) {
  const BuildFolder folder(true);
  judge::Session s;
  s.dir = folder.path();
  s.report.lang = Lang::kEn;
  s.report.seed = 7;
  s.report.part = "all";
  s.plain = judge::makeRunner({}, s.dir + "/runner", {});
  char* streamText = nullptr;
  std::size_t streamSize = 0;
  char* doingText = nullptr;
  std::size_t doingSize = 0;
  s.stream = open_memstream(&streamText, &streamSize);
  s.doing = open_memstream(&doingText, &doingSize);
  w.streamed = &streamSize;
  const judge::Caller caller{&w, watchedBuscar, watchedProgram, watchedCapacity,
                             scriptedScanMs};
  judge::judgeParts(s, caller, "all");
  judge::showRest(s);
  std::fclose(s.stream);
  std::fclose(s.doing);
  s.stream = nullptr;
  s.doing = nullptr;
  stream.assign(streamText, streamSize);
  doing.assign(doingText, doingSize);
  std::free(streamText);  // NOLINT(cppcoreguidelines-no-malloc)
  std::free(doingText);   // NOLINT(cppcoreguidelines-no-malloc)
  return s;
}

// Each criterion's line goes out once it is decided, in report order, and
// the lines are the report's: the answers' before the threads are checked,
// the untimed part's before the timed part begins, parallelism's before
// the program runs; the timed tries say what they are.
TEST(Stream, EachLineGoesOutWhenItIsDecided) {
  if (processors() < 2) {
    GTEST_SKIP() << "on one processor no speedup is possible";
  }
  const Row row{"sound", kU, nullptr, Criterion::kAnswers, kPass, {}, {}};
  Watched w{&row, Script{&row}, nullptr, {}, {}};
  std::string stream;
  std::string doing;
  const judge::Session s = judgeWhole(w, stream, doing);
  const judge::Report& r = s.report;
  ASSERT_EQ(judge::passed(r) && judge::notJudged(r) == 0, true) << stream;
  EXPECT_EQ(stream, judge::criterionLines(r, 0, judge::kCriteria - 1));
  const auto lengthThrough = [&r](Criterion id) {
    return judge::criterionLines(r, 0, static_cast<int>(id)).size();
  };
  const auto seen = [&w](std::size_t length) {
    return std::count(w.atCall.begin(), w.atCall.end(), length);
  };
  ASSERT_FALSE(w.atCall.empty());
  EXPECT_EQ(w.atCall.front(), 0U);
  EXPECT_GT(seen(lengthThrough(Criterion::kAnswers)), 0);
  EXPECT_GT(seen(lengthThrough(Criterion::kFailedStarts)), 0);
  EXPECT_GT(seen(lengthThrough(Criterion::kNoMemoryError)), 0);
  ASSERT_FALSE(w.atProgram.empty());
  EXPECT_EQ(w.atProgram.front(), lengthThrough(Criterion::kParallelism));
  EXPECT_EQ(doing,
            "checking: no data race, under ThreadSanitizer\n"
            "checking: no memory error or undefined behaviour, under "
            "AddressSanitizer + UndefinedBehaviorSanitizer\n"
            "timing: what the processors give eight scans at once\n"
            "timing: the reference search\n"
            "timing: parallelism, try 1 of 3\n"
            "timing: the program's three tests, try 1 of 3\n");
}

void everyCallSlow(const Asked& /*a*/, Call& call) { slow(call); }

const judge::Finding& at(const judge::Session& s, Criterion id) {
  return s.report.findings[static_cast<std::size_t>(id)];
}

// A routine whose calls spent the untimed part's time is not timed at all:
// its timed criteria say that they were not checked, and earn nothing.
TEST(Parts, NoTimedPartOnceTheUntimedTimeIsSpent) {
  const Row row{"slow", kU, everyCallSlow, Criterion::kNoHang, kFail, {}, {}};
  Watched w{&row, Script{&row}, nullptr, {}, {}};
  std::string stream;
  std::string doing;
  const judge::Session s = judgeWhole(w, stream, doing);
  EXPECT_EQ(at(s, Criterion::kNoHang).status, kFail);
  for (const Criterion id : {Criterion::kParallelism, Criterion::kProgram}) {
    EXPECT_EQ(at(s, id).status, Status::kNotChecked) << judge::idName(id);
    EXPECT_EQ(at(s, id).sentence, judge::say(Lang::kEn, Sentence::kNotChecked));
  }
  EXPECT_EQ(w.script.capacities, 0);
  EXPECT_TRUE(w.atProgram.empty());
  EXPECT_EQ(doing, "");
}

// A routine whose own scan is far faster than its workers is judged by the
// speedup against the reference search alone: it passes when that reaches
// the bar, and a miss names that speedup, never the own scan's.
TEST(VerdictTableSpeed, AFastOwnScanIsNoYardstick) {
  struct Case {
    const char* name;
    Twist twist;
    Status status;
    const char* said;  // in the sentence; nullptr: none
  };
  const Case cases[] = {
      {"plain workers", fastFallback<2>, kPass, nullptr},
      {"workers that take turns", fastFallbackTurns, kFail,
       "against 1000 ms for the reference search (speedup 1.00, "},
      {"slow workers", fastFallbackSlowWorkers, kFail,
       "so its speedup against the reference is only 1.00 where 1.5"},
  };
  for (const Case& c : cases) {
    const Row row{c.name, kT, c.twist, Criterion::kParallelism, c.status};
    const judge::Session s = judgeRow(row, Lang::kEn);
    const judge::Finding& f = at(s, Criterion::kParallelism);
    EXPECT_EQ(f.status, c.status) << c.name << ": " << f.sentence;
    if (c.said != nullptr) {
      EXPECT_NE(f.sentence.find(c.said), std::string::npos)
          << c.name << ": " << f.sentence;
    }
    EXPECT_EQ(f.sentence.find("own scan"), std::string::npos)
        << c.name << ": " << f.sentence;
  }
}

}  // namespace
