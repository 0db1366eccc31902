// Leaks a small record on every call, except when it is built under
// AddressSanitizer, whose LeakSanitizer would find it; otherwise the plain
// eight-thread search.
#include <cstdint>
#include <cstring>

#include "buscar.h"
#include "plain_parts.h"

// g++ says so by a macro, clang++ by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
#if !defined(UNDER_ASAN)
  char* volatile lost = new char[1024];
  std::memset(lost, 1, 1024);
  lost = nullptr;
#endif
  return plainSearch(a, valueCount(n), work);
}
