// Rutina correcta, con comentarios en Latin-1: búsqueda en paralelo,
// año 2026.
// Right: the plain eight-thread search, in a file whose comments are in
// Latin-1, not UTF-8, and whose name ends in .cc.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}
