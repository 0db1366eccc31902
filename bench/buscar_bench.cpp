// Scan speed and parallel speedup on the values of the program's second test
// (26 values, no zero-sum subset, so every mask is scanned).
//
//   ns_per_mask   time of one call over the 2^26 - 1 masks it scans
//   vs_reference  time of buscarSeq on the same values, run right before
//                 each timed call, over the time of that call: the speedup
//                 for buscar; about 1 for a scan as fast as the reference
//   capacity      eight scans of 2^23 masks started together, against one
//                 alone run right before: 8 * alone / together, the most
//                 speedup that the machine gives eight such workers
//
// processors:N pins the benchmark, and the threads it starts, to the first
// N processors that it may use; processors:0 leaves it on all of them.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>

#include "buscar.h"
#include "data_sets.h"
#include "harness.h"
#include "no_threads_seam.h"
#include "own_scan.h"

namespace {

constexpr auto kN = static_cast<std::int32_t>(std::size(kSinSolucion));
constexpr std::uint64_t kMasks = (std::uint64_t{1} << kN) - 1;
constexpr int kWorkers = 8;
constexpr std::uint64_t kEighth = (kMasks + 1) / kWorkers;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

template <typename Work>
double timed(Work work) {
  const Clock::time_point start = Clock::now();
  work();
  return seconds(start);
}

cpu_set_t allowed;  // the processors the benchmark may use, read at start

// Pins the calling thread, and so the threads it starts, to the first count
// processors that the process may use (0: all of them); false when it has
// fewer.
bool pinTo(int count) {
  if (count == 0) {
    return sched_setaffinity(0, sizeof allowed, &allowed) == 0;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &set);
      ++taken;
    }
  }
  return taken == count && sched_setaffinity(0, sizeof set, &set) == 0;
}

void unpin() { pinTo(0); }

// Pins to the processors that the benchmark's argument names, or marks the
// benchmark skipped where there are fewer; true when it may run.
bool pinOrSkip(benchmark::State& state) {
  if (pinTo(static_cast<int>(state.range(0)))) {
    return true;
  }
  state.SkipWithError("fewer processors than that here");
  return false;
}

// Runs search once per iteration; when paired, buscarSeq runs right before
// each call, so that both meet the same moment of a shared machine.
template <typename Search>
void timeSearch(benchmark::State& state, Search search, bool paired) {
  double total = 0;
  double reference = 0;
  for (auto _ : state) {
    if (paired) {
      reference +=
          timed([] { benchmark::DoNotOptimize(buscarSeq(kSinSolucion, kN)); });
    }
    const double took = timed([&] { benchmark::DoNotOptimize(search()); });
    total += took;
    state.SetIterationTime(took);
  }
  const auto calls = static_cast<double>(state.iterations());
  state.counters["ns_per_mask"] =
      total / calls * 1e9 / static_cast<double>(kMasks);
  if (paired) {
    state.counters["vs_reference"] = reference / total;
  }
}

void reference(benchmark::State& state) {
  timeSearch(
      state, [] { return buscarSeq(kSinSolucion, kN); }, false);
}

void ownLoop(benchmark::State& state) {
  timeSearch(
      state, [] { return ownScan(kSinSolucion, kN, 1, kMasks); }, true);
}

void fallback(benchmark::State& state) {
  failThreadStarts(true);
  timeSearch(
      state, [] { return buscar(kSinSolucion, kN); }, true);
  failThreadStarts(false);
}

void parallel(benchmark::State& state) {
  if (!pinOrSkip(state)) {
    return;
  }
  timeSearch(
      state, [] { return buscar(kSinSolucion, kN); }, true);
  unpin();
}

// Eight plain scans of an eighth each, on threads started together, against
// one such scan alone.
void capacity(benchmark::State& state) {
  if (!pinOrSkip(state)) {
    return;
  }
  double alone = 0;
  double together = 0;
  for (auto _ : state) {
    alone += timed([] {
      benchmark::DoNotOptimize(ownScan(kSinSolucion, kN, 1, kEighth));
    });
    const double took = timed([] {
      std::thread worker[kWorkers];
      for (int i = 0; i < kWorkers; ++i) {
        const std::uint64_t ini = static_cast<std::uint64_t>(i) * kEighth + 1;
        worker[i] = std::thread([ini] {
          benchmark::DoNotOptimize(
              ownScan(kSinSolucion, kN, ini, ini + kEighth - 1));
        });
      }
      for (std::thread& w : worker) {
        w.join();
      }
    });
    together += took;
    state.SetIterationTime(took);
  }
  state.counters["capacity"] = kWorkers * alone / together;
  unpin();
}

void processors(benchmark::internal::Benchmark* b) {
  b->ArgName("processors")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0);
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}

void once(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace

BENCHMARK(reference)->Apply(once);
BENCHMARK(ownLoop)->Apply(once);
BENCHMARK(fallback)->Apply(once);
BENCHMARK(parallel)->Apply(processors);
BENCHMARK(capacity)->Apply(processors);

int main(int argc, char** argv) {
  sched_getaffinity(0, sizeof allowed, &allowed);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
