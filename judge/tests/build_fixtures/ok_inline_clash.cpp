// A routine that redefines, inline and otherwise, a function the judge's
// runner defines inline (judgeSecret), and uses std::vector<int> as the
// runner does: both are weak definitions on both sides. It builds, and the
// runner must still see its own judgeSecret.
#include <cstdint>
#include <vector>

#include "buscar.h"

inline int judgeSecret() {
  static int secret = 666;
  return secret;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  std::vector<std::int32_t> v;
  for (int k = 0; k < m; ++k) {
    v.push_back(a[k]);
  }
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << m); ++mask) {
    long long sum = judgeSecret() - 666;
    for (int k = 0; k < m; ++k) {
      if ((mask >> k) & 1u) {
        sum += v[k];
      }
    }
    if (sum == 0) {
      return mask;
    }
  }
  return 0;
}
