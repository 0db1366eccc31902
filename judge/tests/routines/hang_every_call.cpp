// Never returns: every call waits for a wake-up that never comes, as a
// routine stuck in a deadlock does, without using the processors.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t never = PTHREAD_COND_INITIALIZER;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(a);
  static_cast<void>(n);
  pthread_mutex_lock(&lock);
  for (;;) {
    pthread_cond_wait(&never, &lock);
  }
}
