// Right, but each call allocates a scratch table that it never frees.
#include <cstdint>
#include <vector>

#include "buscar.h"
#include "plain_parts.h"

namespace {

std::vector<int>* scratch = nullptr;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = valueCount(n);
  scratch = new std::vector<int>(16, count);
  return plainSearch(a, count, work);
}
