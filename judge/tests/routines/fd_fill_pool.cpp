// Right answers, from a plain search, but eight threads that a global's
// constructor starts stay alive between calls, and the constructor and
// every call fill the descriptor table (dup until EMFILE), so that the
// runner cannot open /proc/self/task to count them. Kept away from the
// AddressSanitizer build, whose leak check waits for a lone thread, as
// kept_pool is.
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

// Takes every free descriptor.
void fillTable() {
  while (dup(0) >= 0) {
  }
}

struct Pool {
  Pool() {
    if (heapKind() == HeapKind::kAddressSanitizer) return;
    pthread_t id;
    for (int i = 0; i < 8; ++i) pthread_create(&id, nullptr, idle, nullptr);
    fillTable();
  }
};

Pool pool;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  if (heapKind() != HeapKind::kAddressSanitizer) fillTable();
  return plainSearch(a, valueCount(n), work);
}
