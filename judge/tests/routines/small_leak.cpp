// Right, but each call keeps 40 bytes that nothing points to any more: far
// less than a page, so that only many calls show it in the process's
// memory.
#include <cstdint>
#include <cstring>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  char* volatile lost = new char[40];
  std::memset(lost, 1, 40);
  lost = nullptr;
  return plainSearch(a, valueCount(n), work);
}
