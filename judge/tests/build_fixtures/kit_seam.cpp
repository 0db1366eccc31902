// The fake kit's thread seam: counts the starts that the routine asks for and
// hands every call on to the real function.
#include <pthread.h>

#include "kit_judge.h"

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*,
                                     void* (*)(void*), void*);
extern "C" int __real_pthread_join(pthread_t, void**);

namespace {
int starts = 0;
}

extern "C" int __wrap_pthread_create(pthread_t* handle,
                                     const pthread_attr_t* attr,
                                     void* (*start)(void*), void* arg) {
  __atomic_add_fetch(&starts, 1, __ATOMIC_SEQ_CST);
  return __real_pthread_create(handle, attr, start, arg);
}

extern "C" int __wrap_pthread_join(pthread_t handle, void** result) {
  return __real_pthread_join(handle, result);
}

int seamStarts() { return __atomic_load_n(&starts, __ATOMIC_SEQ_CST); }
