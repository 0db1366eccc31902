// The plain per-mask loop, as the searches and a routine of one's own write
// it: each mask summed afresh, bit k tested by a 64-bit shift of the mask.
#include "layout_pad.h"
#include "layout_scan.h"

std::uint64_t layoutScan(const std::int32_t a[], std::int32_t n,
                         std::uint64_t ini, std::uint64_t fin) {
  for (std::uint64_t m = ini;; ++m) {
    std::int64_t sum = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      if (((m >> k) & 1) != 0) {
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
