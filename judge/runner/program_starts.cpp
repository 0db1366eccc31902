// The course program's own wrap of pthread_create (ld --wrap): the program
// has no thread seam, but the same filter as a runner, so a start's
// attribute is vetted here as the seam vets it (start_attr.h), before
// glibc makes its system calls with every signal blocked. A start that
// narrows or restates is made without that effect; one that widens the
// processors or changes the scheduling is refused, named on standard error.
#include <pthread.h>

#include "routine_guard.h"
#include "start_attr.h"

extern "C" int realCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                          void*) __asm__("__real_pthread_create");
extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*),
                          void* arg) __asm__("__wrap_pthread_create");

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  startattr::Vetted vetted{};
  const int bad = startattr::vet(attr, vetted);
  if (vetted.refused != 0) {
    guard::refuse(vetted.refused);
  }
  if (bad != 0) {
    return bad;
  }
  // Here a detached start stays detached: nothing joins what is left.
  if (vetted.own && vetted.detached) {
    pthread_attr_setdetachstate(&vetted.plain, PTHREAD_CREATE_DETACHED);
  }
  const int rc = realCreate(handle, startattr::use(attr, vetted), body, arg);
  startattr::release(vetted);
  return rc;
}
