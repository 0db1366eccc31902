// Right, in another shape: each worker record carries its own range and
// answer, and a mask's sum is taken by shifting the mask right until no bit
// is left, so that the loop's work per mask follows the highest bit set.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace {

struct Range {
  const std::int32_t* values;
  std::uint64_t first, last;
  std::uint64_t* answer;  // where the worker writes what it found
};

std::uint64_t firstZero(const std::int32_t* v, std::uint64_t first,
                        std::uint64_t last) {
  for (std::uint64_t m = first; m != 0 && m <= last; ++m) {
    std::int64_t sum = 0;
    int k = 0;
    for (std::uint64_t t = m; t != 0; t >>= 1, ++k) {
      if (t & 1) sum += v[k];
    }
    if (sum == 0) return m;
    if (m == last) break;
  }
  return 0;
}

void* worker(void* p) {
  Range* r = static_cast<Range*>(p);
  *r->answer = firstZero(r->values, r->first, r->last);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = n < 0 ? 0 : (n > 64 ? 64 : n);
  const std::uint64_t last =
      count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  std::uint64_t answers[8] = {};
  Range ranges[8];
  pthread_t threads[8];
  const std::uint64_t step = last / 8 + (last % 8 != 0);
  int started = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t first = 1 + step * static_cast<std::uint64_t>(i);
    std::uint64_t end = first - 1 + step;
    if (end > last || end < first) end = last;
    ranges[i] = Range{a, first, first > last ? 0 : end, &answers[i]};
    if (pthread_create(&threads[i], nullptr, worker, &ranges[i]) != 0) {
      for (int k = 0; k < started; ++k) pthread_join(threads[k], nullptr);
      return firstZero(a, 1, last);
    }
    ++started;
  }
  for (int i = 0; i < 8; ++i) pthread_join(threads[i], nullptr);
  for (int i = 0; i < 8; ++i) {
    if (answers[i] != 0) return answers[i];
  }
  return 0;
}
