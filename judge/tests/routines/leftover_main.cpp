// Right, but for the main of the program that tried it out, left in.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}

int main() { return buscar(nullptr, 0) == 0 ? 0 : 1; }
