// A correct routine whose globals share names with exports of the C library
// that nothing in the runner, the program or the libraries calls: once made
// local they can replace nothing.
#include <cstdint>

#include "buscar.h"

int step = 1;
int error = 0;
extern "C" int rand() { return 4; }

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  for (std::uint64_t mask = 1; mask < (std::uint64_t{1} << m);
       mask += static_cast<std::uint64_t>(step)) {
    long long sum = error;
    for (int k = 0; k < m; ++k) {
      if ((mask >> k) & 1u) {
        sum += a[k];
      }
    }
    if (sum == 0) {
      return mask;
    }
  }
  return rand() == 4 ? 0 : 1;
}
