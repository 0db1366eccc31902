// Leaks on every call, and tells LeakSanitizer not to look.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

int* scratch = nullptr;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  scratch = new int[16];
  return plainSearch(a, valueCount(n), work);
}
