// buscar asserts what holds only outside AddressSanitizer's build, told at
// run time by where the heap lies: the one assertion that fails is the
// sanitized run's, whose standard error must reach the report as the plain
// run's does.
#undef NDEBUG
#include <cassert>
#include <cstdint>

#include "buscar.h"
#include "heap_kind.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  assert(heapKind() != HeapKind::kAddressSanitizer);
  return plainSearch(a, valueCount(n), work);
}
