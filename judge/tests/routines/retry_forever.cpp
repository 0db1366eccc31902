// Retries a failed thread start for ever instead of falling back.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

int startUntilStarted(pthread_t* id, const pthread_attr_t* attr,
                      void* (*body)(void*), void* job) {
  while (pthread_create(id, attr, body, job) != 0) {
  }
  return 0;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work, startUntilStarted);
}
