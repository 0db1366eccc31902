// Right, with a 3 GiB table allocated at the first call and kept: a
// sanitizer's runtime then maps a shadow of it, many GiB far from the
// values, which is the runtime's own doing and never a refused call. Only
// under ThreadSanitizer, whose shadow this is about: LeakSanitizer would
// read all 3 GiB after every call.
#include <cstdint>
#include <cstdlib>

#include "buscar.h"
#include "heap_kind.h"
#include "plain_parts.h"

namespace {

void* volatile table = nullptr;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  if (table == nullptr && heapKind() == HeapKind::kThreadSanitizer) {
    table = std::malloc(std::size_t{3} << 30);
  }
  if (table != nullptr) static_cast<char*>(table)[0] = 1;
  return plainSearch(a, valueCount(n), work);
}
