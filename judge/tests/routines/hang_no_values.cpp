// Waits, when there are no values, for work that never comes, without
// using the processors; with values it searches as it should.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t work_came = PTHREAD_COND_INITIALIZER;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = valueCount(n);
  if (count == 0) {
    pthread_mutex_lock(&lock);
    for (;;) pthread_cond_wait(&work_came, &lock);
  }
  return plainSearch(a, count, work);
}
