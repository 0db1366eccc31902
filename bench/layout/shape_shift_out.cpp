// The per-mask loop that shifts a copy of the mask right until it is 0,
// visiting only the values up to the mask's highest set bit.
#include "layout_pad.h"
#include "layout_scan.h"

std::uint64_t layoutScan(const std::int32_t a[], std::int32_t /*n*/,
                         std::uint64_t ini, std::uint64_t fin) {
  for (std::uint64_t m = ini;; ++m) {
    std::int64_t sum = 0;
    std::int32_t k = 0;
    for (std::uint64_t rest = m; rest != 0; rest >>= 1) {
      if ((rest & 1) != 0) {
        sum += a[k];
      }
      ++k;
    }
    if (sum == 0) {
      return m;
    }
    if (m == fin) {
      return 0;
    }
  }
}
