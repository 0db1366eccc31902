// Scans every mask in the calling thread: it starts no thread at all.
#include <cstdint>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  const int count = n > 64 ? 64 : n;
  const std::uint64_t last = count == 64 ? ~0ull : (1ull << count) - 1;
  for (std::uint64_t m = 1;; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < count; ++k) {
      if (((m >> k) & 1) != 0) {
        sum += a[k];
      }
    }
    if (sum == 0) {
      return m;
    }
    if (m == last) {
      return 0;
    }
  }
}
