// Right, but asks the kernel for its process id with an instruction of its
// own.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

[[gnu::noinline]] long ownPid() {
  long r = 0;
#if defined(__x86_64__)
  asm volatile("syscall" : "=a"(r) : "a"(39L) : "rcx", "r11", "memory");
#elif defined(__aarch64__)
  register long x8 asm("x8") = 172;
  register long x0 asm("x0");
  asm volatile("svc #0" : "=r"(x0) : "r"(x8) : "memory");
  r = x0;
#endif
  return r;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(ownPid());
  return plainSearch(a, valueCount(n), work);
}
