// Whether buscar's threads really run at the same time, measured against the
// routine's own scan rather than against the reference search: on the second
// test's values, buscar with its threads against buscar with every start
// failing, so that the calling thread scans everything alone. The only timed
// test besides the program's own run; it runs alone.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "data_sets.h"
#include "guarded_call.h"

namespace {

constexpr double kMinimum = 1.5;
constexpr int kRuns = 3;  // threaded runs, the first that reaches kMinimum wins
constexpr unsigned kLimitSeconds = 240;

int freeProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return CPU_COUNT(&set);
}

// Milliseconds that one call of buscar takes on the second test's values;
// its answer goes to answer.
double timed(bool threads, std::uint64_t* answer) {
  seam::Options options;
  options.failAll = !threads;
  const GuardedCall call =
      guardedCall(std::vector<std::int32_t>(std::begin(kSinSolucion),
                                            std::end(kSinSolucion)),
                  threads ? "the second test's values"
                          : "the second test's values, every start failing",
                  options, kLimitSeconds);
  *answer = call.answer;
  return call.ms;
}

TEST(Parallelism, ThreadsBeatScanningAlone) {
  if (freeProcessors() < 2) {
    GTEST_SKIP() << "Only one processor is free here, so no routine's "
                    "workers can run at the same time: the parallelism "
                    "check is skipped.";
  }
  std::uint64_t answer = 0;
  const double alone = timed(false, &answer);
  ASSERT_EQ(answer, 0U)
      << "With every thread start failing, buscar returned " << answer
      << " on values that have no solution; its fallback scan is wrong.";
  double best = 0;
  double bestMs = 0;
  for (int run = 0; run < kRuns; ++run) {
    const double ms = timed(true, &answer);
    ASSERT_EQ(answer, 0U) << "buscar returned " << answer
                          << " on values that have no solution.";
    const double speedup = alone / ms;
    std::printf("alone %.0f ms, with threads %.0f ms: speedup %.2f\n", alone,
                ms, speedup);
    if (speedup >= kMinimum) {
      return;
    }
    if (speedup > best) {
      best = speedup;
      bestMs = ms;
    }
  }
  ADD_FAILURE() << "With its threads buscar took at best " << bestMs
                << " ms on the second test's values, against " << alone
                << " ms scanning alone in the calling thread (speedup " << best
                << ", " << kMinimum
                << " needed), so its workers did not run at the same time; "
                   "look for a join inside the start loop, a lock held while "
                   "scanning, or one range that holds most of the work.";
}

}  // namespace
