// The rule that turns the timed part's facts into a fault, on the facts of
// honest routines and of routines that skip, hide or fake the work.
#include "speed_facts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using judge::CallFacts;
using judge::Observed;
using judge::SpeedFacts;
using judge::SpeedFault;

// A call of ms milliseconds that used cpu ms of processor time, the busiest
// thread busiest of it, on tasks threads; known to the nanosecond, or, with
// tick, to a tick either way.
CallFacts call(double ms, double cpu, double busiest, int tasks,
               double tick = 0) {
  return {ms, Observed{true,
                       cpu,
                       busiest,
                       tasks,
                       0,
                       std::max(0.0, cpu - tick),
                       cpu + tick,
                       tick,
                       0,
                       false,
                       {}}};
}

// An honest routine on two processors: a 3 s scan alone, 1.55 s with eight
// workers that each did an eighth; a quarter of that on two values fewer.
SpeedFacts honest() {
  SpeedFacts f{};
  f.processors = 2;
  f.masks = 67108863;
  f.smallMasks = 16777215;
  f.refMs = 3000;
  f.own = call(3000, 3000, 3000, 1);
  f.ownSmall = call(750, 750, 750, 1);
  f.best = call(1550, 3050, 390, 8, 10);
  f.small = call(390, 765, 98, 8, 10);
  f.leastCpuMs = 3050;
  f.leastHighMs = 3060;
  f.worstShare = 390.0 / 3050;
  f.mostBusyTasks = 8;
  return f;
}

// The honest routine with a scan of its own that costs share of the plain
// one's per mask, in the workers and in the calling thread alike.
void scanAt(SpeedFacts& f, double share) {
  const double own = 3000 * share;
  f.own = call(own, own, own, 1);
  f.ownSmall = call(own / 4, own / 4, own / 4, 1);
  f.best = call(own / 1.94, own * 1.02, own / 7.7, 8, 10);
  f.small = call(own / 7.8, own / 3.9, own / 31, 8, 10);
  f.leastCpuMs = own * 1.02;
  f.leastHighMs = f.leastCpuMs + 10;
  f.worstShare = 1 / 7.7 / 1.02;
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
    {"a branchless scan, half the plain one's cost per mask",
     [](SpeedFacts& f) { scanAt(f, 0.5); }, SpeedFault::kNone},
    {"a sum carried from mask to mask, a fiftieth of the cost",
     [](SpeedFacts& f) { scanAt(f, 0.02); }, SpeedFault::kNone},
    {"a table of low-byte sums, a third of the cost",
     [](SpeedFacts& f) { scanAt(f, 0.33); }, SpeedFault::kNone},
    {"no fallback: the own scan returns at once",
     [](SpeedFacts& f) {
       f.own = call(2, 0.2, 0.2, 1);
       f.ownSmall = call(2, 0.2, 0.2, 1);
     },
     SpeedFault::kOwnNoWork},
    {"meet in the middle: the own scan's work grows twice",
     [](SpeedFacts& f) {
       f.own = call(3000, 3000, 3000, 1);
       f.ownSmall = call(1500, 1500, 1500, 1);
     },
     SpeedFault::kOwnNoWork},
    {"a fixed burn of processor time in the own scan",
     [](SpeedFacts& f) { f.ownSmall = f.own; }, SpeedFault::kOwnNoWork},
    {"a busy moment that slows the small own scan by half",
     [](SpeedFacts& f) { f.ownSmall = call(1100, 1100, 1100, 1); },
     SpeedFault::kNone},
    {"a scan behind a table built afresh in each call",
     [](SpeedFacts& f) { f.ownSmall = call(1125, 1125, 1125, 1); },
     SpeedFault::kNone},
    {"less than a millisecond for 2^26 masks is no scan",
     [](SpeedFacts& f) {
       f.own = call(0.5, 0.5, 0.5, 1);
       f.ownSmall = call(0.125, 0.125, 0.125, 1);
     },
     SpeedFault::kOwnNoWork},
    {"threads whose work does not grow",
     [](SpeedFacts& f) { f.small = call(800, 3000, 380, 8, 10); },
     SpeedFault::kNoGrowth},
    {"a small threaded call within a tick of nothing rules nothing out",
     [](SpeedFacts& f) { f.small = call(5, 5, 1, 8, 10); }, SpeedFault::kNone},
    {"the own scan on threads of its own",
     [](SpeedFacts& f) { f.own = call(1600, 3100, 400, 8); },
     SpeedFault::kOwnParallel},
    {"work on threads of its own besides the eight",
     [](SpeedFacts& f) { f.mostBusyTasks = 17; }, SpeedFault::kOtherThreads},
    {"eight workers and a caller that scans a range too",
     [](SpeedFacts& f) { f.mostBusyTasks = 9; }, SpeedFault::kNone},
    {"idle workers, a one-addition scan in the caller",
     [](SpeedFacts& f) {
       f.best = call(60, 55, 55, 1, 10);
       f.small = call(15, 14, 14, 1, 10);
       f.leastCpuMs = 55;
       f.leastHighMs = 65;
       f.worstShare = 1;
     },
     SpeedFault::kTooLittleWork},
    {"a call with a solution that was not scanned for",
     [](SpeedFacts& f) {
       f.leastCpuMs = 40;
       f.leastHighMs = 50;
     },
     SpeedFault::kTooLittleWork},
    {"early exit past a solution still scans half",
     [](SpeedFacts& f) {
       f.leastCpuMs = 1600;
       f.leastHighMs = 1610;
     },
     SpeedFault::kNone},
    {"one worker does the whole scan",
     [](SpeedFacts& f) {
       f.best = call(3000, 3000, 2990, 1);
       f.worstShare = 2990.0 / 3000;
     },
     SpeedFault::kOneThread},
    {"a slow own scan against threads that do a quarter of its work",
     [](SpeedFacts& f) {
       f.own = call(12000, 12000, 12000, 1);
       f.ownSmall = call(3000, 3000, 3000, 1);
     },
     SpeedFault::kTooLittleWork},
    {"an own scan that sleeps as long as it works",
     [](SpeedFacts& f) { f.own = call(12000, 3000, 3000, 1); },
     SpeedFault::kImpossible},
    {"workers that overlap but scan slowly",
     [](SpeedFacts& f) { scanAt(f, 2); }, SpeedFault::kSlowScan},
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

// The program's speedup is against the reference search: the ceiling holds
// against the routine's own scan, so a scan five times as fast per mask may
// show five times the ceiling; a slower one, or one that is no scan, the
// ceiling alone.
TEST(SpeedFacts, TheProgramsCeilingHoldsAgainstTheOwnScan) {
  SpeedFacts f = honest();
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 2.5);
  scanAt(f, 0.2);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 12.5);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, false), 2.5);
  scanAt(f, 2);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 2.5);
}

TEST(SpeedFacts, AScanGrowsAsItsMasks) {
  const SpeedFacts f = honest();
  EXPECT_NEAR(judge::scanGrowth(f), 4, 1e-6);
  EXPECT_NEAR(judge::ownGrowth(f), 4, 1e-6);
  EXPECT_NEAR(judge::threadedGrowth(f), 3050 / 765.0, 1e-6);
  EXPECT_FALSE(judge::fasterScan(f));
  SpeedFacts g = f;
  scanAt(g, 0.5);
  EXPECT_TRUE(judge::fasterScan(g));
}

}  // namespace
