#include "timed.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "harness.h"
#include "program_output.h"
#include "timing_values.h"

namespace judge {

namespace {

using Clock = std::chrono::steady_clock;

// As many values as the program's second test: a plain scan takes about
// as long.
constexpr int kN = 26;

// Values are drawn from -kSpan .. kSpan: wide enough that a draw rarely has
// a zero-sum subset, narrow enough that every sum fits in 32 bits' reach of
// the decoy's construction.
constexpr std::int32_t kSpan = std::int32_t{1} << 28;

constexpr double kMinSpeedup = 1.5;
constexpr int kParallelRuns = 3;
constexpr int kAttempts = 3;

// A miss is tried again only when it is near enough to be a busy moment's
// doing: workers that never run together stay far below.
constexpr double kRetryFloor = 1.2;

double msOf(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return CPU_COUNT(&set);
}

std::string figure(double x, const char* format = "%.2f") {
  char text[32];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

struct Draw {
  std::vector<std::int32_t> values;  // no zero-sum subset
  double refMs;                      // the reference search's best time
  std::vector<std::int32_t> decoy;   // the same, but for a solution late
                                     // in the order
  std::uint64_t decoyAnswer;         // its first solution
};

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

// Values without a zero-sum subset, with the reference search's time on
// them, and the decoy made from them. Every set without a solution takes the
// reference search the same full scan, so its time is the yardstick for the
// other sets that the timed calls get.
Draw draw(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Draw d;
  for (;;) {
    d.values = drawFree(random, kN, kSpan);
    const auto start = Clock::now();
    const std::uint64_t answer = buscarSeq(d.values.data(), kN);
    d.refMs = msOf(start);
    if (answer == 0) {
      break;
    }
  }
  // The decoy's last value cancels a subset that holds the two values below
  // it and one more: its first solution lies in the last eighth of the
  // masks, where only a full scan finds it.
  std::uniform_int_distribution<int> low(0, kN - 4);
  const std::uint64_t subset = (std::uint64_t{1} << (kN - 2)) |
                               (std::uint64_t{1} << (kN - 3)) |
                               (std::uint64_t{1} << low(random));
  std::int64_t sum = 0;
  for (int k = 0; k < kN - 1; ++k) {
    if (((subset >> k) & 1) != 0) {
      sum += d.values[static_cast<std::size_t>(k)];
    }
  }
  d.decoy = d.values;
  d.decoy[kN - 1] = static_cast<std::int32_t>(-sum);
  d.decoyAnswer =
      (std::uint64_t{1} << (kN - 1)) | smallestWithSum(d.values, kN - 1, sum);
  return d;
}

struct Measure {
  bool ran;      // every call returned the right answer
  double ownMs;  // every start failing
  double parMs;  // the best of the parallel calls
  double own;    // speedups
  double ref;
};

// One call of buscar on the values of c in a fresh runner, so that nothing
// that an earlier call left in the routine's process can speed it up;
// false when it went wrong, with the fault reported on parallelism.
bool timedCall(Session& s, const contract::Case& c, std::uint64_t want,
               bool failAll, double limitMs, const std::string& lead,
               double& ms) {
  const Lang lang = s.report.lang;
  s.held = false;
  stop(s.plain);
  const Call call =
      callBuscar(s.plain, c.values, -1, failAll, protocol::kFree, limitMs);
  if (!settle(s, Id::kParallelism, Sink::kCurrent, c, call)) {
    return false;
  }
  if (at(s.report, Id::kParallelism).status == Status::kFail) {
    return false;  // it printed
  }
  if (call.reply.answer != want) {
    fail(s.report, Id::kParallelism,
         say(lang, S::kParallelismWrong,
             {std::to_string(kN), std::to_string(s.report.seed), lead,
              hex(call.reply.answer),
              want == 0 ? say(lang, S::kWantNone) : hex(want)}));
    return false;
  }
  ms = call.ms;
  return true;
}

// Values of its own for one timed call: no answer that the routine kept
// from an earlier call is this one's.
contract::Case fresh(std::mt19937_64& random) {
  return {{"values drawn for timing", "valores sorteados para medir"},
          drawFree(random, kN, kSpan)};
}

Measure measure(Session& s, const Draw& d, std::mt19937_64& random) {
  const Lang lang = s.report.lang;
  Measure m{false, 0, 0, 0, 0};
  const double limit = std::max(10000.0, 4 * d.refMs + 2000);
  const contract::Case decoy{
      {"values drawn for timing", "valores sorteados para medir"}, d.decoy};
  double ms = 0;
  if (!timedCall(s, decoy, d.decoyAnswer, false, limit, "", ms) ||
      !timedCall(s, fresh(random), 0, true, limit,
                 lang == Lang::kSpanish
                     ? "con todas las creaciones de threads fallidas, "
                     : "with every thread start failing, ",
                 m.ownMs)) {
    return m;
  }
  m.parMs = -1;
  for (int i = 0; i < kParallelRuns; ++i) {
    if (!timedCall(s, fresh(random), 0, false, limit, "", ms)) {
      return m;
    }
    m.parMs = m.parMs < 0 || ms < m.parMs ? ms : m.parMs;
  }
  m.ran = true;
  m.own = m.ownMs / m.parMs;
  m.ref = d.refMs / m.parMs;
  return m;
}

// Whether the parallelism check passed.
bool checkParallelism(Session& s, const Draw& d) {
  std::mt19937_64 random(s.report.seed ^ 0x9e3779b97f4a7c15U);
  Report& r = s.report;
  const std::string seed = std::to_string(r.seed);
  std::string log;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const Measure m = measure(s, d, random);
    if (!m.ran) {
      at(r, Id::kParallelism).log += log;
      return false;
    }
    r.speedupOwn = m.own;
    r.speedupRef = m.ref;
    if (m.own >= kMinSpeedup && m.ref >= kMinSpeedup) {
      pass(r, Id::kParallelism);
      at(r, Id::kParallelism).log =
          log +
          say(r.lang, S::kParallelismOk, {figure(m.own), figure(m.ref), seed});
      return true;
    }
    const std::string slow =
        say(r.lang, S::kParallelismSlow,
            {figure(m.parMs, "%.0f"), std::to_string(kN), seed,
             figure(m.ownMs, "%.0f"), figure(m.own), figure(d.refMs, "%.0f"),
             figure(m.ref), figure(kMinSpeedup, "%.1f")});
    if (attempt == kAttempts || std::min(m.own, m.ref) < kRetryFloor) {
      fail(r, Id::kParallelism, slow, log);
      return false;
    }
    log += slow + "\n" +
           say(r.lang, S::kRetry,
               {say(r.lang, S::kCriterionParallelism),
                std::to_string(attempt + 1), std::to_string(kAttempts)}) +
           "\n";
  }
  return false;
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The course program with the routine: its three tests, its output as a
// passing run's. Run again only when test 2's speedup is all that missed,
// and only when the parallelism check found the workers running together.
void checkProgram(Session& s, const Draw& d, bool parallel) {
  Report& r = s.report;
  const Lang lang = r.lang;
  const double limit = std::max(60000.0, 30 * d.refMs);
  std::string log;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const ProgramRun run = runProgram(s.prefix, s.dir + "/tarea", limit);
    if (!run.started) {
      s.internal = "cannot start " + s.dir + "/tarea";
      return;
    }
    const std::string tail = "\n" + run.out + run.err;
    if (run.timedOut) {
      fail(r, Id::kProgram,
           say(lang, S::kProgramTimedOut,
               {std::to_string(static_cast<long>(limit / 1000))}),
           log + tail);
      return;
    }
    if (run.signal != 0) {
      std::string name;
      std::string what;
      signalWords(lang, run.signal, name, what);
      fail(r, Id::kProgram, say(lang, S::kProgramSignal, {name, what}),
           log + tail);
      return;
    }
    const ProgramVerdict v = judgeProgram(run.out, run.err, run.status);
    if (v.passed) {
      r.programSpeedup = v.speedup;
      pass(r, Id::kProgram);
      at(r, Id::kProgram).log =
          log + say(lang, S::kProgramOk, {figure(v.speedup)});
      return;
    }
    // A run that failed and said why is quoted; one that only wrote
    // something else is shown where its output parts from a passing run's.
    const bool saidWhy = run.status != 0 && (v.speedMiss || !run.err.empty());
    const std::string sentence =
        !saidWhy && v.line > 0
            ? say(lang, S::kProgramOutput,
                  {std::to_string(run.status), std::to_string(v.line), v.got,
                   v.want})
            : say(lang, S::kProgramFailed,
                  {std::to_string(run.status), firstLine(run.err)});
    if (!v.speedMiss || !parallel || attempt == kAttempts) {
      fail(r, Id::kProgram, sentence, log + tail);
      return;
    }
    log += sentence + "\n" +
           say(lang, S::kRetry,
               {say(lang, S::kCriterionProgram), std::to_string(attempt + 1),
                std::to_string(kAttempts)}) +
           "\n";
  }
}

}  // namespace

void judgeTimed(Session& s) {
  Report& r = s.report;
  if (processors() < 2) {
    skip(r, Id::kParallelism, say(r.lang, S::kParallelismSkipped));
    skip(r, Id::kProgram, say(r.lang, S::kParallelismSkipped));
    return;
  }
  const Draw d = draw(r.seed);
  const bool parallel = checkParallelism(s, d);
  stop(s.plain);
  if (!s.internal.empty()) {
    return;
  }
  checkProgram(s, d, parallel);
}

}  // namespace judge
