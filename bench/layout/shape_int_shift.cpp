// The per-mask loop with the bit test written on an int, (1 << k), as many
// routines write it. Exact for the n <= 31 values that the benchmark uses.
#include "layout_pad.h"
#include "layout_scan.h"

std::uint64_t layoutScan(const std::int32_t a[], std::int32_t n,
                         std::uint64_t ini, std::uint64_t fin) {
  for (std::uint64_t m = ini;; ++m) {
    std::int64_t sum = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      if ((m & static_cast<std::uint64_t>(1 << k)) != 0) {
        sum += a[k];
      }
    }
    if (sum == 0) {
      return m;
    }
    if (m == fin) {
      return 0;
    }
  }
}
