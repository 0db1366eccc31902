// Bench-only: linked with -Wl,--wrap=pthread_create, so that a benchmark can
// make every start of buscar fail and time its scan in the calling thread.
#include "no_threads_seam.h"

#include <pthread.h>

#include <cerrno>

extern "C" int realCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                          void*) __asm__("__real_pthread_create");
extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*),
                          void* arg) __asm__("__wrap_pthread_create");

namespace {
bool failing = false;
}  // namespace

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  return failing ? EAGAIN : realCreate(handle, attr, body, arg);
}

void failThreadStarts(bool fail) { failing = fail; }
