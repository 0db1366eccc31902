// One placement of the layout benchmark: times the placement's layoutScan
// and the reference buscarSeq on the same values, in turns, and prints the
// best time per mask of each. The driver builds one such program for every
// shape, padding, compiler and set of flags, and reads what it prints.
//
// Usage: PROGRAM VALUES ROUNDS
//   VALUES  how many of the no-solution data set's values to search, 1..26:
//           both searches scan all 2^VALUES - 1 masks
//   ROUNDS  how many times each search runs; the fastest run counts
// Prints two lines, "loop NS" and "seq NS", nanoseconds per mask.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "data_sets.h"
#include "harness.h"
#include "layout_scan.h"

namespace {

constexpr auto kMaxValues = static_cast<long>(std::size(kSinSolucion));
constexpr long kMaxRounds = 1000;

using Clock = std::chrono::steady_clock;

// Returns the seconds that one call of search takes. The answer goes to a
// volatile so that the call cannot be dropped.
template <typename Search>
double timeOnce(Search search) {
  const Clock::time_point start = Clock::now();
  volatile std::uint64_t answer = search();
  static_cast<void>(answer);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns argument text as a number in [low, high], or -1 when it is not one.
long parseCount(const char* text, long low, long high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) {
    return -1;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s VALUES ROUNDS\n", argv[0]);
    return 2;
  }
  const long values = parseCount(argv[1], 1, kMaxValues);
  const long rounds = parseCount(argv[2], 1, kMaxRounds);
  if (values < 0 || rounds < 0) {
    std::fprintf(stderr, "VALUES must be 1..%ld and ROUNDS 1..%ld\n",
                 kMaxValues, kMaxRounds);
    return 2;
  }
  const auto n = static_cast<std::int32_t>(values);
  const std::uint64_t masks = (std::uint64_t{1} << n) - 1;
  double loop = 1e300;
  double seq = 1e300;
  // In turns, so that a slower spell of the machine hits both alike.
  for (long r = 0; r < rounds; ++r) {
    const double l =
        timeOnce([n, masks] { return layoutScan(kSinSolucion, n, 1, masks); });
    const double s = timeOnce([n] { return buscarSeq(kSinSolucion, n); });
    loop = l < loop ? l : loop;
    seq = s < seq ? s : seq;
  }
  const double perMask = 1e9 / static_cast<double>(masks);
  std::printf("loop %.3f\nseq %.3f\n", loop * perMask, seq * perMask);
  return 0;
}
