// The rule that turns the timed part's facts into a fault, on the facts of
// honest routines and of routines that skip, hide or fake the work.
#include "speed_facts.h"

#include <gtest/gtest.h>

namespace {

using judge::CallFacts;
using judge::Observed;
using judge::SpeedFacts;
using judge::SpeedFault;

// A call of ms milliseconds that used cpu ms of processor time, the busiest
// thread busiest of it, on tasks threads.
CallFacts call(double ms, double cpu, double busiest, int tasks) {
  return {ms, Observed{true, cpu, busiest, tasks, 0, 0}};
}

// An honest routine on two processors: a 3 s scan alone, 1.55 s with eight
// workers that each did an eighth.
SpeedFacts honest() {
  SpeedFacts f{};
  f.processors = 2;
  f.masks = 67108863;
  f.refMs = 3000;
  f.own = call(3000, 3000, 3000, 1);
  f.best = call(1550, 3050, 390, 8);
  f.leastCpuMs = 3050;
  f.worstShare = 390.0 / 3050;
  f.mostBusyTasks = 8;
  return f;
}

struct Row {
  const char* what;
  void (*change)(SpeedFacts&);
  SpeedFault want;
};

const Row kRows[] = {
    {"an honest routine", [](SpeedFacts&) {}, SpeedFault::kNone},
    {"the kernel could not be read: only the clock counts",
     [](SpeedFacts& f) {
       f.own.seen = Observed{};
       f.best.seen = Observed{};
       f.leastCpuMs = 0;
       f.worstShare = 0;
     },
     SpeedFault::kNone},
    {"work in a forked process", [](SpeedFacts& f) { f.othersMs = 2900; },
     SpeedFault::kOtherProcesses},
    {"a sandbox's few milliseconds are not work",
     [](SpeedFacts& f) { f.othersMs = 10; }, SpeedFault::kNone},
    {"no fallback: the own scan returns at once",
     [](SpeedFacts& f) { f.own = call(2, 1, 1, 1); }, SpeedFault::kOwnNoWork},
    {"the own scan on threads of its own",
     [](SpeedFacts& f) { f.own = call(1600, 3100, 400, 8); },
     SpeedFault::kOwnParallel},
    {"work on threads of its own besides the eight",
     [](SpeedFacts& f) { f.mostBusyTasks = 17; }, SpeedFault::kOtherThreads},
    {"eight workers and a caller that scans a range too",
     [](SpeedFacts& f) { f.mostBusyTasks = 9; }, SpeedFault::kNone},
    {"idle workers, a one-addition scan in the caller",
     [](SpeedFacts& f) {
       f.best = call(60, 55, 55, 1);
       f.leastCpuMs = 55;
       f.worstShare = 1;
     },
     SpeedFault::kTooLittleWork},
    {"a call with a solution that was not scanned for",
     [](SpeedFacts& f) { f.leastCpuMs = 40; }, SpeedFault::kTooLittleWork},
    {"early exit past a solution still scans half",
     [](SpeedFacts& f) { f.leastCpuMs = 1600; }, SpeedFault::kNone},
    {"one worker does the whole scan",
     [](SpeedFacts& f) {
       f.best = call(3000, 3000, 2990, 1);
       f.worstShare = 2990.0 / 3000;
     },
     SpeedFault::kOneThread},
    {"a slow own scan against a fast threaded one",
     [](SpeedFacts& f) { f.own = call(12000, 12000, 12000, 1); },
     SpeedFault::kImpossible},
    {"workers that overlap but scan slowly",
     [](SpeedFacts& f) {
       f.own = call(6000, 6000, 6000, 1);
       f.best = call(3100, 6100, 780, 8);
       f.leastCpuMs = 6100;
     },
     SpeedFault::kSlowScan},
    {"workers that take turns",
     [](SpeedFacts& f) { f.best = call(3000, 3000, 380, 8); },
     SpeedFault::kNoOverlap},
};

class SpeedFaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(SpeedFaultTable, TheFactsDecide) {
  SpeedFacts f = honest();
  GetParam().change(f);
  EXPECT_EQ(judge::speedFault(f), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Facts, SpeedFaultTable, ::testing::ValuesIn(kRows));

TEST(SpeedFacts, OnlyAMissOfSpeedIsMeasuredAgain) {
  EXPECT_TRUE(judge::speedOnly(SpeedFault::kNoOverlap));
  EXPECT_TRUE(judge::speedOnly(SpeedFault::kSlowScan));
  EXPECT_FALSE(judge::speedOnly(SpeedFault::kTooLittleWork));
  EXPECT_FALSE(judge::speedOnly(SpeedFault::kImpossible));
}

TEST(SpeedFacts, TheCeilingIsEightWorkersOnTheProcessorsGiven) {
  EXPECT_DOUBLE_EQ(judge::speedupCeiling(2), 2.5);
  EXPECT_DOUBLE_EQ(judge::speedupCeiling(15), 10);
  EXPECT_DOUBLE_EQ(judge::speedupCeiling(0), 1.25);
}

}  // namespace
