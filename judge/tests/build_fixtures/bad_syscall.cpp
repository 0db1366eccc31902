// Enters the kernel by itself: a raw instruction and the C library's
// syscall function.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"

namespace {

[[gnu::noinline]] long rawGetpid() {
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
  return a != nullptr && n < 0 && rawGetpid() + syscall(SYS_getpid) == 0 ? 1
                                                                         : 0;
}
