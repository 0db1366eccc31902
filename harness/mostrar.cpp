// Display of a subset, with a warning when it does not sum to zero.
#include <cstdint>
#include <cstdio>

#include "harness.h"

void mostrar(const std::int32_t a[], std::uint64_t mask, std::int32_t n) {
  if (mask == 0) {
    std::puts("subconjunto no existe");
    return;
  }
  const std::int32_t count = n > 64 ? 64 : n;
  std::int64_t total = 0;  // at most 64 values of 32 bits: cannot overflow
  for (std::int32_t k = 0; k < count; ++k) {
    if (((mask >> k) & 1) != 0) {
      std::printf("%d ", static_cast<int>(a[k]));
      total += a[k];
    }
  }
  if (total != 0) {
    std::fprintf(stderr, "El subconjunto suma %lld, no 0\n",
                 static_cast<long long>(total));
  }
  std::putchar('\n');
}
