// Scan speed and parallel speedup of both searches, on the values of the
// program's second test (no zero-sum subset, so every mask is scanned) and on
// their first 20, 22 and 24 values, so that the 2^n * n growth shows.
//
//   ns_per_mask  time of one call divided by the 2^n - 1 masks it scans
//   speedup      time of buscarSeq on the same values, each run right
//                before, divided by that of the benchmark (buscar and
//                buscar without threads only)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "buscar.h"
#include "harness.h"
#include "naive.h"
#include "no_threads_seam.h"

namespace {

constexpr std::int32_t kSinSolucion[] = {
    122737, -37364, 287373,   -27267,  967923, -25383, 924973, -28973, 278363,
    28272,  98734,  -26735,   -983267, 674998, 72537,  116725, 72537,  27263,
    82739,  829276, -5383715, 675483,  -28334, 38495,  374943, 278367};

using Clock = std::chrono::steady_clock;

double masks(std::int32_t n) { return static_cast<double>((1ULL << n) - 1); }

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs search once per iteration and reports its time alone. When paired,
// each iteration first runs buscarSeq on the same values, right before, as
// the program does, so that both calls meet the same moment of a shared
// machine; the speedup is the ratio of their totals.
template <typename Search>
void timeSearch(benchmark::State& state, Search search, bool paired) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  double searchTotal = 0;
  double referenceTotal = 0;
  for (auto _ : state) {
    if (paired) {
      const Clock::time_point start = Clock::now();
      benchmark::DoNotOptimize(buscarSeq(kSinSolucion, n));
      referenceTotal += seconds(start);
    }
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(search(kSinSolucion, n));
    const double took = seconds(start);
    searchTotal += took;
    state.SetIterationTime(took);
  }
  const double perCall = searchTotal / static_cast<double>(state.iterations());
  state.counters["ns_per_mask"] = perCall * 1e9 / masks(n);
  if (paired) {
    state.counters["speedup"] = referenceTotal / searchTotal;
  }
}

void naive(benchmark::State& state) {
  timeSearch(
      state,
      [](const std::int32_t a[], std::int32_t n) {
        return naiveRango(a, n, 1, (1ULL << n) - 1);
      },
      false);
}

void reference(benchmark::State& state) { timeSearch(state, buscarSeq, false); }

void parallel(benchmark::State& state) { timeSearch(state, buscar, true); }

void parallelWithoutThreads(benchmark::State& state) {
  failThreadStarts(true);
  timeSearch(state, buscar, true);
  failThreadStarts(false);
}

double minimum(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

double maximum(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(20)->Arg(22)->Arg(24)->Arg(26);
  b->Unit(benchmark::kMillisecond)->UseManualTime();
  b->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);
}

}  // namespace

BENCHMARK(naive)->Apply(sizes);
BENCHMARK(reference)->Apply(sizes);
BENCHMARK(parallel)->Apply(sizes);
BENCHMARK(parallelWithoutThreads)->Apply(sizes);

BENCHMARK_MAIN();
