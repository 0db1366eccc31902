#include "capacity.h"

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "clock.h"
#include "harness.h"
#include "speed_facts.h"
#include "timing_values.h"

namespace judge {

namespace {

// 2^19 masks: tens of milliseconds a scan, long enough for the clock and
// for the threads to overlap, short enough to measure in well under a
// second on two processors.
constexpr int kValues = 19;
constexpr int kWorkers = 8;
constexpr int kTries = 3;

// The reference search over values with no solution scans every mask.
void scan(const std::vector<std::int32_t>& v, std::uint64_t& answer) {
  answer = buscarSeq(v.data(), static_cast<std::int32_t>(v.size()));
}

double alone(const std::vector<std::int32_t>& v) {
  std::uint64_t answer = 0;
  const auto start = Clock::now();
  scan(v, answer);
  return msSince(start);
}

double together(const std::vector<std::int32_t>& v) {
  std::uint64_t answers[kWorkers] = {};
  std::thread workers[kWorkers];
  const auto start = Clock::now();
  for (int i = 0; i < kWorkers; ++i) {
    workers[i] = std::thread(scan, std::cref(v), std::ref(answers[i]));
  }
  for (std::thread& t : workers) {
    t.join();
  }
  return msSince(start);
}

}  // namespace

double measureCapacity() {
  std::mt19937_64 random(0x5eed);
  const std::vector<std::int32_t> v =
      drawFree(random, kValues, std::int32_t{1} << 28);
  double one = -1;
  double eight = -1;
  for (int i = 0; i < kTries; ++i) {
    const double a = alone(v);
    const double t = together(v);
    one = one < 0 || a < one ? a : one;
    eight = eight < 0 || t < eight ? t : eight;
  }
  return eight > 0 ? kWorkers * one / eight : 0;
}

double leastCapacity() { return kMinSpeedup * 1.1; }

}  // namespace judge
