// The rules of the threads on facts as the kernel may show them: a table of
// calls, each with what its threads used, and the rule's verdict.
#include "task_shares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_tasks.h"

namespace {

using judge::Binding;
using judge::TaskFacts;

// A call's threads: the caller's time, each worker's, and what no sample
// saw, of a process that used the sum of them.
TaskFacts facts(double caller, std::vector<double> workers, double unseen = 0) {
  TaskFacts t{};
  t.read = true;
  t.callerMs = caller;
  double sum = caller + unseen;
  for (std::size_t i = 0; i < workers.size(); ++i) {
    t.workerMs[i] = workers[i];
    sum += workers[i];
  }
  t.workers = static_cast<int>(workers.size());
  t.lowMs = sum;
  t.highMs = sum;
  t.unseenMs = unseen;
  return t;
}

struct Case {
  const char* name;
  TaskFacts facts;
  bool fullScan;
  int failAt;
  bool failAll;
  Binding want;
  double ownRangeMs = 0;  // the own scan's time for one range; 0: unknown
};

std::vector<Case> cases() {
  const std::vector<double> even(8, 100);
  TaskFacts unread = facts(0, even);
  unread.read = false;
  TaskFacts outlived = facts(0, even);
  outlived.outlived = 1;
  return {
      {"eight even workers", facts(1, even), true, -1, false, Binding::kHeld},
      {"uneven as a shared core makes them",
       facts(1, {60, 140, 80, 120, 100, 100, 70, 130}), true, -1, false,
       Binding::kHeld},
      {"a solution lets a scan stop early",
       facts(1, {100, 100, 5, 0, 0, 0, 0, 0}), false, -1, false,
       Binding::kHeld},
      {"unread", unread, true, -1, false, Binding::kUnread},
      {"a thread alive after the call", outlived, false, -1, false,
       Binding::kOutlived},
      {"nine threads", facts(1, std::vector<double>(9, 90)), true, -1, false,
       Binding::kThreadCount},
      {"four workers idle", facts(1, {200, 200, 200, 200, 0, 0, 0, 0}), true,
       -1, false, Binding::kIdleWorker},
      {"four never seen", facts(1, {200, 200, 200, 200}), true, -1, false,
       Binding::kIdleWorker},
      {"one never seen, its time unseen",
       facts(1, std::vector<double>(7, 100), 100), true, -1, false,
       Binding::kHeld},
      {"the first took every range", facts(1, {800}), true, -1, false,
       Binding::kBusyWorker},
      {"failed start scanned by the caller",
       facts(100, std::vector<double>(7, 100)), true, 3, false, Binding::kHeld},
      {"failed start: the caller scans all", facts(800, {100, 100, 100}), true,
       3, false, Binding::kHeld},
      {"failed start scanned by worker 0",
       facts(0, {200, 100, 100, 100, 100, 100, 100}), true, 3, false,
       Binding::kCallerIdle},
      {"every start failing, the caller alone", facts(800, {}), true, -1, true,
       Binding::kHeld},
      {"every start failing, another does half", facts(400, {400}), true, -1,
       true, Binding::kCallerNotAlone},
      // A caller's scan ten times as fast per mask as the workers' takes a
      // tenth of their time for its range, and scanned it; one that took
      // none did not, at any speed.
      {"failed start: a fast caller scans its range",
       facts(10, std::vector<double>(7, 100)), true, 3, false, Binding::kHeld,
       10},
      {"failed start: a fast caller that scanned nothing",
       facts(0, {200, 100, 100, 100, 100, 100, 100}), true, 3, false,
       Binding::kCallerIdle, 10},
      // Start 1 failing: worker 0 scans its range at the workers' pace and
      // a caller ten times as fast scans the seven others, leaving worker 0
      // most of the process's time.
      {"failed start 1: a fast caller scans the rest", facts(70, {100}), true,
       1, false, Binding::kHeld, 10},
      {"failed start: a fast own scan, a slow caller's range",
       facts(10, std::vector<double>(7, 100)), true, 3, false,
       Binding::kCallerIdle, 100},
  };
}

TEST(TaskShares, EachCallGetsItsRulesVerdict) {
  for (const Case& c : cases()) {
    double worst = 0;
    EXPECT_EQ(judge::judgeBinding(c.facts, c.fullScan, c.failAt, c.failAll,
                                  c.ownRangeMs, worst),
              c.want)
        << c.name;
  }
}

// The program's calls: the last group is the third test's; the second
// test's need eight threads and even shares.
TEST(ProgramThreads, TheSecondTestsCallsNeedEightEvenThreads) {
  using judge::ProgramThreads;
  ProgramThreads sound{};
  sound.read = true;
  sound.groups = 2;
  sound.group[0] = {8, 1000, 120};
  sound.group[1] = {8, 8000, 900};
  EXPECT_EQ(judge::programThreadsFault(judge::Lang::kEn, sound, 1000), "");
  ProgramThreads serial = sound;
  serial.groups = 1;
  serial.group[0] = sound.group[1];
  EXPECT_NE(judge::programThreadsFault(judge::Lang::kEn, serial, 1000)
                .find("no call of buscar had eight threads"),
            std::string::npos);
  ProgramThreads uneven = sound;
  uneven.group[0].leastMs = 2;
  EXPECT_NE(judge::programThreadsFault(judge::Lang::kEn, uneven, 1000)
                .find("one of buscar's threads used"),
            std::string::npos);
  ProgramThreads unread{};
  EXPECT_NE(judge::programThreadsFault(judge::Lang::kEn, unread, 1000)
                .find("could not read"),
            std::string::npos);
}

}  // namespace
