// The contract that every correct buscar meets, checked from outside: these
// tests know nothing of the routine's records or of how it cuts the masks,
// only what it returns, what it does with its threads and with its values.
// They run on this project's routine and on any routine of one's own. Each
// test stops at the first case that goes wrong and says, in one sentence,
// what the routine did and where to look.
//
// Every call gets a read-only copy of its values that ends right before an
// unmapped page, and a time limit (routine_guard.h). Unless the build looks
// for data races, every worker is held until the routine joins it, so that
// an answer read before its join is always still unset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "contract_cases.h"
#include "guarded_call.h"
#include "harness.h"
#include "thread_seam.h"

// The ThreadSanitizer build, with either compiler.
#if defined(__SANITIZE_THREAD__)
#define CONTRACT_LOOKS_FOR_RACES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CONTRACT_LOOKS_FOR_RACES 1
#endif
#endif
#ifndef CONTRACT_LOOKS_FOR_RACES
#define CONTRACT_LOOKS_FOR_RACES 0
#endif

namespace {

using contract::Case;

constexpr int kWorkers = 8;

// Seconds that one call may take; the largest case scans 2^20 masks, which
// takes well under a second even under a sanitizer or an emulator.
constexpr unsigned kLimitSeconds = 20;

// Off in the ThreadSanitizer build: the gate's lock would order the caller's
// accesses before the worker's and hide the very races it looks for.
constexpr bool kHoldWorkers = CONTRACT_LOOKS_FOR_RACES == 0;

// Calls buscar on a guarded copy of the case's values; when failAt >= 0 that
// start fails.
GuardedCall call(const Case& c, int failAt = -1) {
  seam::Options options;
  options.failAt = failAt;
  options.hold = kHoldWorkers;
  return guardedCall(c.values, c.name, options, kLimitSeconds);
}

std::string workerName(int i) { return "worker " + std::to_string(i); }

// The first thread that the call left unjoined or joined wrongly, as a
// sentence; empty when every started thread was joined exactly once.
std::string joinFault(const seam::Log& log) {
  if (log.strayJoins > 0) {
    return "buscar joined a thread that it had not started (or one that it "
           "had already joined); join each thread that you start exactly "
           "once, and never the handle of a start that failed.";
  }
  for (int i = 0; i < log.starts && i < seam::kMaxStarts; ++i) {
    if (log.start[i].started && log.start[i].joins == 0) {
      return workerName(i) +
             " was never joined: buscar returned while it could still be "
             "running; join every thread that you start before you return.";
    }
  }
  return "";
}

// The rules of a call whose starts all succeed: exactly eight threads, all
// started before the first join, each joined once.
std::string threadFault(const seam::Log& log) {
  if (log.starts != kWorkers) {
    return "buscar started " + std::to_string(log.starts) +
           " POSIX threads (pthread_create) where it must start eight, one "
           "per range, whatever the number of processors.";
  }
  if (log.startsBeforeFirstJoin >= 0 && log.startsBeforeFirstJoin < kWorkers) {
    return workerName(log.startsBeforeFirstJoin) + " was started only after " +
           workerName(log.order[0]) +
           " had been joined, so the workers never ran at the same time; "
           "start all eight before you join the first.";
  }
  return joinFault(log);
}

std::string onCase(const Case& c) {
  return "On case '" + c.name + "' (n = " + std::to_string(c.values.size()) +
         "), ";
}

// Every case: the answer of the reference search.
TEST(Contract, AnswersMatchTheSequentialSearch) {
  for (const Case& c : contract::answerCases()) {
    const std::uint64_t want = contract::firstSolution(c);
    const std::uint64_t got = call(c).answer;
    if (got != want) {
      ADD_FAILURE() << onCase(c) << contract::wrongAnswer(c, got, want);
      return;
    }
  }
}

// Eight threads per call, all running before the first join, each joined.
TEST(Contract, StartsEightThreadsAndJoinsEach) {
  for (const Case& c : contract::threadCases()) {
    const std::string fault = threadFault(call(c).log);
    if (!fault.empty()) {
      ADD_FAILURE() << onCase(c) << fault;
      return;
    }
  }
}

// A start that fails, at each of the eight: the same answer, computed after
// every started worker has been joined. A call that ran right before the
// failures runs the same way after them: nothing is kept between calls.
TEST(Contract, FailedStartStillGivesTheAnswer) {
  for (const Case& c : contract::failedStartCases()) {
    const std::uint64_t want = contract::firstSolution(c);
    const GuardedCall before = call(c);
    for (int fail = 0; fail < kWorkers; ++fail) {
      const GuardedCall r = call(c, fail);
      const std::string when =
          "when the start of " + workerName(fail) + " failed, ";
      if (r.answer != want) {
        ADD_FAILURE() << onCase(c) << when << "buscar returned " << r.answer
                      << " instead of " << want
                      << "; after a failed start, join the workers already "
                         "started and scan all masks 1 to 2^n - 1 in the "
                         "calling thread.";
        return;
      }
      const std::string fault = joinFault(r.log);
      if (!fault.empty()) {
        ADD_FAILURE() << onCase(c) << when << fault;
        return;
      }
    }
    const bool sound = before.answer == want && threadFault(before.log).empty();
    const GuardedCall after = call(c);
    if (sound && (after.answer != want || !threadFault(after.log).empty())) {
      ADD_FAILURE() << onCase(c)
                    << "a call after the failed starts went wrong where the "
                       "same call before them went right ("
                    << threadFault(after.log) << " answer " << after.answer
                    << "); keep nothing from one call to the next.";
      return;
    }
  }
}

}  // namespace
