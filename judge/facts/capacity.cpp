#include "capacity.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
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

// The calling thread's processor time so far, in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

// One of the eight: a scan, and the processor time that it was given.
void timedScan(const std::vector<std::int32_t>& v, std::uint64_t& answer,
               double& cpuMs) {
  const double from = threadCpuMs();
  scan(v, answer);
  cpuMs = threadCpuMs() - from;
}

// What one run of eight scans at once took and was given.
struct Together {
  double wallMs;  // from the first start to the last join
  double cpuMs;   // the processor time of the eight scans, summed
};

Together together(const std::vector<std::int32_t>& v) {
  std::uint64_t answers[kWorkers] = {};
  double cpuMs[kWorkers] = {};
  std::thread workers[kWorkers];
  const auto start = Clock::now();
  for (int i = 0; i < kWorkers; ++i) {
    workers[i] = std::thread(timedScan, std::cref(v), std::ref(answers[i]),
                             std::ref(cpuMs[i]));
  }
  for (std::thread& t : workers) {
    t.join();
  }
  Together out{msSince(start), 0};
  for (const double ms : cpuMs) {
    out.cpuMs += ms;
  }
  return out;
}

}  // namespace

// Each try's figure is the lesser of two: the eight scans' speed against
// one alone, and the processors that the eight were given (their processor
// time over the wall time). Under another program's load the first alone
// says too much: one scan gets half of a shared processor where eight get
// eight ninths of it, which reads as 1.8 processors where there is not one.
double measureCapacity() {
  std::mt19937_64 random(0x5eed);
  const std::vector<std::int32_t> v =
      drawFree(random, kValues, std::int32_t{1} << 28);
  double best = 0;
  for (int i = 0; i < kTries; ++i) {
    const double one = alone(v);
    const Together eight = together(v);
    if (eight.wallMs <= 0) {
      continue;
    }
    const double speed = kWorkers * one / eight.wallMs;
    const double given = eight.cpuMs / eight.wallMs;
    best = std::max(best, std::min(speed, given));
  }
  return best;
}

double leastCapacity() { return kMinSpeedup * 1.1; }

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return CPU_COUNT(&set);
}

}  // namespace judge
