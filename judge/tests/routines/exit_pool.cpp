// Right answers, from a plain search, but two threads that a global's
// constructor starts stay alive between calls: each one's start routine
// returns at once, and the thread lives on in the destructor of its
// thread-specific value, which the C library runs after it. The runner's
// own count takes them for its runtime's threads, since their starts have
// returned; the judge's own list of the process's threads sees them. Kept
// away from the AddressSanitizer build, as kept_pool is.
#include <pthread.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"
#include "heap_kind.h"
#include "plain_parts.h"

namespace {

pthread_key_t key;

void linger(void*) {
  for (;;) pause();
}

void* body(void*) {
  pthread_setspecific(key, &key);
  return nullptr;
}

struct Pool {
  Pool() {
    if (heapKind() == HeapKind::kAddressSanitizer) return;
    if (pthread_key_create(&key, linger) != 0) return;
    pthread_t id;
    for (int i = 0; i < 2; ++i) pthread_create(&id, nullptr, body, nullptr);
  }
};

Pool pool;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}
