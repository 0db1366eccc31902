// Leaks memory on every call, and is otherwise a plain scan in the calling
// thread.
#include <cstdint>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  int* volatile lost = new int[4];
  lost = nullptr;
  const std::uint64_t last = n <= 0 ? 0 : (std::uint64_t{1} << n) - 1;
  for (std::uint64_t m = 1; m != 0 && m <= last && n < 64; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      if (((m >> k) & 1) != 0) sum += a[k];
    }
    if (sum == 0) return m;
  }
  return 0;
}
