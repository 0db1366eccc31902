// clang-format off
// (a student's own layout, as handed in)
// Carla -- parallel zero-sum search, modern C++ flavour.
#include "buscar.h"

#include <pthread.h>

#include <array>
#include <cstdint>

namespace {

// Eight pthreads search contiguous slices of the masks 1..2^n - 1 for a subset that sums to zero,
// and the lowest such mask is returned, or 0 if there is none. Each thread stores its result in
// its own Range, which buscar reads only after joining that thread. The slices ascend, so the
// first non-zero answer in slice order is the smallest.
constexpr int kWorkers = 8;

struct Range {
  const std::int32_t* values = nullptr;
  int count = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t answer = 0;
};

std::uint64_t allMasks(std::int32_t n) {
  if (n <= 0) return 0;
  if (n >= 64) return UINT64_MAX;
  return (std::uint64_t{1} << n) - 1;
}

std::uint64_t scan(const std::int32_t* values, int count, std::uint64_t first,
                   std::uint64_t last) {
  // The condition doesn't change inside the loop: it only rejects an empty slice such as 4..3, and
  // the comparison with last ends the scan.
  for (std::uint64_t mask = first; first <= last; ++mask) {
    std::int64_t total = 0;
    // Clearing the lowest set bit each time, mask 14 visits bits 1, 2 and 3 only; rest is never 0
    // at __builtin_ctzll, whose result would then be undefined.
    for (std::uint64_t rest = mask; rest != 0; rest &= rest - 1) {
      const int bit = __builtin_ctzll(rest);
      if (bit < count) total += values[bit];
    }
    if (total == 0) return mask;
    if (mask == last) break;
  }
  return 0;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const std::uint64_t total = allMasks(n);
  std::array<Range, kWorkers> ranges{};
  std::array<pthread_t, kWorkers> threads{};
  auto body = +[](void* raw) -> void* {
    auto& r = *static_cast<Range*>(raw);
    r.answer = scan(r.values, r.count, r.first, r.last);
    return nullptr;
  };
  std::uint64_t next = 1;
  int running = 0;
  for (int w = 0; w < kWorkers; ++w) {
    const std::uint64_t size = total / kWorkers + (static_cast<std::uint64_t>(w) < total % kWorkers);
    ranges[w] = Range{a, n, next, next + size - 1, 0};
    next += size;
    if (pthread_create(&threads[w], nullptr, body, &ranges[w]) != 0) {
      // Only the first running handles are valid, and those threads still use ranges, so they must
      // end before this frame does.
      for (int k = 0; k < running; ++k) pthread_join(threads[k], nullptr);
      return scan(a, n, 1, total);
    }
    ++running;
  }
  std::uint64_t best = 0;
  for (int w = 0; w < kWorkers; ++w) {
    pthread_join(threads[w], nullptr);
    if (best == 0) best = ranges[w].answer;
  }
  return best;
}
