// Right answers, but no threads: the calling thread scans every mask itself.
#include <cstdint>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  if (n <= 0) {
    return 0;
  }
  if (n > 64) {
    n = 64;
  }
  const std::uint64_t last =
      n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  for (std::uint64_t m = 1;; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      if ((m >> k) & 1) {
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
