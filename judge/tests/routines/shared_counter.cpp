// Hands every worker the address of the start loop's own record, which the
// loop rewrites, instead of a record of its own.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

Job shared{};

int startOnShared(pthread_t* id, const pthread_attr_t* attr,
                  void* (*body)(void*), void* job) {
  shared = *static_cast<const Job*>(job);
  return pthread_create(id, attr, body, &shared);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work, startOnShared);
}
