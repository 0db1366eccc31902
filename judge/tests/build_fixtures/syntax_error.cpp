// Does not compile; a warning that names "error" comes before the error.
#include <cstdint>

#include "buscar.h"

int first() {
  int error = 0;
  return 1;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return a != nullptr && n > 0 ? 0 : 0
}
