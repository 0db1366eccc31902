// The reference search. Written apart from the routine it checks, on purpose.
#include <cstdint>

#include "harness.h"

namespace {

constexpr std::int32_t kMaxValues = 64;  // bits in a mask

}  // namespace

// The per-mask loop is the plain one, as a routine's own scan would be, and it
// is built with the same flags: its time is the dividend of the speedup, so it
// must be exactly as fast as an ordinary scan, and no faster.
std::uint64_t buscarSeq(const std::int32_t a[], std::int32_t n) {
  if (n < 1) {
    return 0;
  }
  const std::int32_t count = n > kMaxValues ? kMaxValues : n;
  // The bound in 64 bits: for n <= 31 it is the same 2^n - 1 as a 32-bit one,
  // and above it no signed shift can overflow.
  const std::uint64_t bound =
      count == kMaxValues ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  // Stops at the bound before it adds 1, so that the all-ones bound of n = 64
  // ends the scan instead of wrapping the mask to 0.
  for (std::uint64_t mask = 1;; ++mask) {
    // At most 64 values of 32 bits: the sum stays far from overflow.
    std::int64_t total = 0;
    for (std::int32_t k = 0; k < count; ++k) {
      if (((mask >> k) & 1) != 0) {
        total += a[k];
      }
    }
    if (total == 0) {
      return mask;
    }
    if (mask == bound) {
      return 0;
    }
  }
}
