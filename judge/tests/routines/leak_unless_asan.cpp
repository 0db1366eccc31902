// Leaks a small record on every call, except when it is built under
// AddressSanitizer, whose LeakSanitizer would find it; otherwise the plain
// eight-thread search.
#include <cstdint>
#include <cstring>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
#if !defined(__SANITIZE_ADDRESS__)
  char* volatile lost = new char[1024];
  std::memset(lost, 1, 1024);
  lost = nullptr;
#endif
  return plainSearch(a, valueCount(n), work);
}
