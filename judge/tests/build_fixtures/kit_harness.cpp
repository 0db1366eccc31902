// The fake kit's harness: the reference search.
#include <cstdint>

// Bit k of a mask picks a[k], and masks are tried in rising order, so the smallest zero-sum one is
// returned, or 0 when there is none.
std::uint64_t buscarSeq(const std::int32_t a[], std::int32_t n) {
  // Capped at 63, since shifting a 64-bit one by 64 places is undefined.
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << m); ++mask) {
    long long sum = 0;
    for (int k = 0; k < m; ++k) {
      if ((mask >> k) & 1u) {
        sum += a[k];
      }
    }
    if (sum == 0) {
      return mask;
    }
  }
  return 0;
}
