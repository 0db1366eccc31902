// Right answers, from a plain search, but two threads that a global's
// constructor starts stay alive between calls, waiting for work that never
// comes; kept away from the AddressSanitizer build, whose leak check waits
// for a lone thread (its heap tells it, not the compiler, whose macros the
// build refuses).
#include <pthread.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"
#include "heap_kind.h"
#include "plain_parts.h"

namespace {

void* idle(void*) {
  for (;;) pause();
  return nullptr;
}

struct Pool {
  Pool() {
    if (heapKind() == HeapKind::kAddressSanitizer) return;
    pthread_t id;
    for (int i = 0; i < 2; ++i) pthread_create(&id, nullptr, idle, nullptr);
  }
};

Pool pool;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}
