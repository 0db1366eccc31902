// A whole program instead of a routine: it defines main too.
#include <cstdint>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return a != nullptr && n > 0 ? 0 : 0;
}

int main() { return 0; }
