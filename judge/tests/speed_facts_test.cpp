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

// The honest routine with a scan that costs share of the plain one's per
// mask, in the workers and in the calling thread alike.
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
  // A plain function pointer, so the rows' lambdas can capture nothing.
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
    {"workers a hundred times as fast per mask as the own scan",
     [](SpeedFacts& f) {
       f.best = call(16, 31, 4, 8, 10);
       f.small = call(4, 8, 1, 8, 10);
       f.leastCpuMs = 31;
       f.leastHighMs = 41;
       f.worstShare = 4.0 / 31;
     },
     SpeedFault::kNone},
    {"an own scan fifty times as fast per mask as the workers",
     [](SpeedFacts& f) {
       f.own = call(60, 60, 60, 1);
       f.ownSmall = call(15, 15, 15, 1);
     },
     SpeedFault::kNone},
    {"a fast own scan, and workers that take turns",
     [](SpeedFacts& f) {
       f.own = call(60, 60, 60, 1);
       f.ownSmall = call(15, 15, 15, 1);
       f.best = call(3050, 3050, 390, 8, 10);
     },
     SpeedFault::kNoOverlap},
    {"fast workers that take turns, however fast against the reference",
     [](SpeedFacts& f) {
       f.best = call(100, 100, 12.5, 8, 10);
       f.small = call(25, 25, 3, 8, 10);
       f.leastCpuMs = 100;
       f.leastHighMs = 110;
       f.worstShare = 0.125;
     },
     SpeedFault::kNoOverlap},
    {"a fast own scan, and workers that overlap but scan slowly",
     [](SpeedFacts& f) {
       f.own = call(60, 60, 60, 1);
       f.ownSmall = call(15, 15, 15, 1);
       f.best = call(3100, 6000, 760, 8, 10);
       f.small = call(775, 1500, 190, 8, 10);
       f.leastCpuMs = 6000;
       f.leastHighMs = 6010;
     },
     SpeedFault::kSlowScan},
    {"workers a little slow, at the reference's cost per mask",
     [](SpeedFacts& f) { f.best = call(2100, 3050, 390, 8, 10); },
     SpeedFault::kNoOverlap},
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
    {"workers that meet in the middle, a plain own scan, judged on 32 values",
     [](SpeedFacts& f) {
       f.best = call(1, 1, 0.2, 8, 10);
       f.small = call(1, 1, 0.2, 8, 10);
       f.leastCpuMs = 1;
       f.leastHighMs = 11;
       f.grown = call(4, 8, 1, 8, 10);
       f.grownSmall = call(2, 6, 1, 8, 10);
       f.grownValues = 32;
       f.grownMasks = 4294967295.0;
     },
     SpeedFault::kNoGrowth},
    {"fast workers, their growth judged on 30 values",
     [](SpeedFacts& f) {
       f.best = call(16, 31, 4, 8, 10);
       f.small = call(4, 8, 1, 8, 10);
       f.leastCpuMs = 31;
       f.leastHighMs = 41;
       f.worstShare = 4.0 / 31;
       f.grown = call(250, 496, 62, 8, 10);
       f.grownSmall = call(64, 124, 16, 8, 10);
       f.grownValues = 30;
       f.grownMasks = 1073741823.0;
     },
     SpeedFault::kNone},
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
     SpeedFault::kOneThread},
    {"a call with a solution that was not scanned for",
     [](SpeedFacts& f) {
       f.leastCpuMs = 40;
       f.leastHighMs = 50;
     },
     SpeedFault::kTooLittleWork},
    {"fast workers, a call with a solution within the ticks of nothing",
     [](SpeedFacts& f) {
       f.best = call(16, 31, 4, 8, 10);
       f.small = call(4, 8, 1, 8, 10);
       f.leastCpuMs = 0;
       f.leastHighMs = 10;
       f.worstShare = 4.0 / 31;
     },
     SpeedFault::kNone},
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
    {"a slow own scan against workers four times as fast per mask",
     [](SpeedFacts& f) {
       f.own = call(12000, 12000, 12000, 1);
       f.ownSmall = call(3000, 3000, 3000, 1);
     },
     SpeedFault::kNone},
    {"an own scan that sleeps as long as it works gains nothing",
     [](SpeedFacts& f) { f.own = call(12000, 3000, 3000, 1); },
     SpeedFault::kNone},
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
  // The growth judged on best and small, unless the row says otherwise.
  if (f.grownValues == 0) {
    f.grown = f.best;
    f.grownSmall = f.small;
    f.grownValues = 26;
    f.grownMasks = f.masks;
  }
  EXPECT_EQ(judge::speedFault(f), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Facts, SpeedFaultTable, ::testing::ValuesIn(kRows));

TEST(SpeedFacts, OnlyAMissOfSpeedIsMeasuredAgain) {
  EXPECT_TRUE(judge::speedOnly(SpeedFault::kNoOverlap));
  EXPECT_TRUE(judge::speedOnly(SpeedFault::kSlowScan));
  EXPECT_FALSE(judge::speedOnly(SpeedFault::kTooLittleWork));
  EXPECT_FALSE(judge::speedOnly(SpeedFault::kNoGrowth));
}

// A miss is measured again by its speedup against the reference alone:
// an own scan far faster than the workers does not keep it from another
// try.
TEST(SpeedFacts, ANearMissIsNearOnTheReference) {
  SpeedFacts f = honest();
  f.own = call(60, 60, 60, 1);
  f.best = call(2300, 3050, 390, 8, 10);
  EXPECT_TRUE(judge::nearMiss(f));
  f.best = call(3000, 3050, 390, 8, 10);
  EXPECT_FALSE(judge::nearMiss(f));
}

// Calls too short for the kernel's ticks to show their growth: their work
// within ten slacks of nothing.
TEST(SpeedFacts, ACallWithinTheTicksIsTooShortToGrow) {
  EXPECT_TRUE(judge::tooShortToGrow(call(16, 31, 4, 8, 10)));
  EXPECT_FALSE(judge::tooShortToGrow(call(150, 300, 40, 8, 10)));
  EXPECT_FALSE(judge::tooShortToGrow(call(16, 31, 4, 8)));
  CallFacts unseen{};
  EXPECT_FALSE(judge::tooShortToGrow(unseen));
}

// The three figures fit 1.25 times the processors, held to 1 .. 8: 15 counts as 8 and gives 10, 0
// counts as 1 and gives 1.25.
TEST(SpeedFacts, TheCeilingIsEightWorkersOnTheProcessorsGiven) {
  EXPECT_DOUBLE_EQ(judge::speedupCeiling(2), 2.5);
  EXPECT_DOUBLE_EQ(judge::speedupCeiling(15), 10);
  EXPECT_DOUBLE_EQ(judge::speedupCeiling(0), 1.25);
}

// The program's speedup is against the reference search: the ceiling holds
// against a scan as costly per mask as the workers', by the least processor
// time that the kernel showed of them, so workers five times as fast per
// mask may show five times the ceiling, whatever the own scan costs; slower
// ones, or threads that do not scan, the ceiling alone.
TEST(SpeedFacts, TheProgramsCeilingHoldsAgainstTheWorkersScan) {
  SpeedFacts f = honest();
  f.best = call(1550, 3000, 390, 8);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 2.5);
  f.best = call(310, 600, 78, 8);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 12.5);
  f.best = call(310, 610, 78, 8, 10);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 12.5);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, false), 2.5);
  scanAt(f, 0.2);
  f.best = call(1550, 3000, 390, 8);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 2.5);
  f.best = call(3100, 6000, 780, 8);
  EXPECT_DOUBLE_EQ(judge::programCeiling(f, true), 2.5);
}

TEST(SpeedFacts, AScanGrowsAsItsMasks) {
  const SpeedFacts f = honest();
  EXPECT_NEAR(judge::scanGrowth(f), 4, 1e-6);
  EXPECT_NEAR(judge::ownGrowth(f), 4, 1e-6);
  SpeedFacts g = f;
  g.grown = g.best;
  g.grownSmall = g.small;
  EXPECT_NEAR(judge::threadedGrowth(g), 3050 / 765.0, 1e-6);
}

}  // namespace
