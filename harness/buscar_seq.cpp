// The reference search. Written apart from the routine it checks, on purpose.
#include <cstdint>

#include "harness.h"

// Two versions, picked at load time: AVX2 where the processor has it, the
// baseline elsewhere. BUSCAR_BASELINE_ONLY builds the baseline alone: tests
// use it to check that version on any machine, and ThreadSanitizer needs it,
// as it instruments the resolver that picks, which the loader runs before
// the sanitizer is set up.
#if defined(BUSCAR_BASELINE_ONLY) || defined(__SANITIZE_THREAD__)
#define SEQ_CLONES
#else
#define SEQ_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace {

constexpr std::int32_t kMaxValues = 64;  // bits in a mask

// Returns the sum of the values that mask selects, as wrapping unsigned:
// 0 exactly when the true sum is 0, since at most 64 values of 32 bits stay
// far from 2^63. The bit picks between the value and 0 without a branch; a
// branch per bit mispredicts about half the time and would cost more than the
// whole sum. This form lets g++ -O3 vectorise it, so the reference runs as
// fast as the parallel routine's own scan and the speedup measures threads,
// not code.
inline std::uint64_t subsetSum(const std::uint64_t value[],
                               const std::uint64_t bit[], std::int32_t count,
                               std::uint64_t mask) {
  std::uint64_t sum = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    sum += value[k] & (0 - static_cast<std::uint64_t>((mask & bit[k]) != 0));
  }
  return sum;
}

}  // namespace

// AVX2 where the processor has it, chosen at load time; see subsetSum.
SEQ_CLONES std::uint64_t buscarSeq(const std::int32_t a[], std::int32_t n) {
  if (n < 1) {
    return 0;
  }
  const std::int32_t count = n > kMaxValues ? kMaxValues : n;
  // The bound in 64 bits: for n <= 31 it is the same 2^n - 1 as a 32-bit one,
  // and above it no signed shift can overflow.
  const std::uint64_t bound =
      count == kMaxValues ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  std::uint64_t value[kMaxValues];  // a[k] sign-extended, as wrapping unsigned
  std::uint64_t bit[kMaxValues];    // the mask that selects a[k] alone
  for (std::int32_t k = 0; k < count; ++k) {
    value[k] = static_cast<std::uint64_t>(static_cast<std::int64_t>(a[k]));
    bit[k] = std::uint64_t{1} << k;
  }
  // Stops at the bound before it adds 1, so that the all-ones bound of n = 64
  // ends the scan instead of wrapping the mask to 0.
  for (std::uint64_t mask = 1;; ++mask) {
    if (subsetSum(value, bit, count, mask) == 0) {
      return mask;
    }
    if (mask == bound) {
      return 0;
    }
  }
}
