// A correct routine with global names of its own that clash with nothing,
// and a warning (an unused parameter) that must not stop the build.
#include <cstdint>

#include "buscar.h"

int table[64];

int helper(int k, int unused) { return table[k]; }

struct Record {
  long long sum;
};

Record total(std::uint64_t mask, int n) {
  Record r{0};
  for (int k = 0; k < n; ++k) {
    if ((mask >> k) & 1u) {
      r.sum += helper(k, 0);
    }
  }
  return r;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  for (int k = 0; k < m; ++k) {
    table[k] = a[k];
  }
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << m); ++mask) {
    if (total(mask, m).sum == 0) {
      return mask;
    }
  }
  return 0;
}
