// Compiles, but calls a function it never defines.
#include <cstdint>

#include "buscar.h"

int missingHelper(int k);

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return n > 0 ? static_cast<std::uint64_t>(missingHelper(a[0])) : 0;
}
