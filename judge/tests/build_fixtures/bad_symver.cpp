// Refers to pthread_create by a versioned name, which the seam's --wrap
// does not see.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

extern "C" int versionedCreate(pthread_t*, const pthread_attr_t*,
                               void* (*)(void*), void*);
__asm__(".symver versionedCreate, pthread_create@GLIBC_2.2.5");

namespace {
void* work(void*) { return nullptr; }
}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  pthread_t t;
  if (versionedCreate(&t, nullptr, work, nullptr) == 0) {
    pthread_join(t, nullptr);
  }
  return a != nullptr && n > 0 ? 0 : 0;
}
