// Defines buscar with another signature than search/buscar.h's.
#include <cstdint>

std::uint64_t buscar(std::int32_t a[], std::int32_t n) {
  return a != nullptr && n > 0 ? 0 : 0;
}
