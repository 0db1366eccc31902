// Test-only: linked with -Wl,--wrap=pthread_create,--wrap=pthread_join.
#include "record_seam.h"

#include <cerrno>
#include <cstring>

extern "C" int realCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                          void*) __asm__("__real_pthread_create");
extern "C" int realJoin(pthread_t, void**) __asm__("__real_pthread_join");
extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*),
                          void* arg) __asm__("__wrap_pthread_create");
extern "C" int wrapJoin(pthread_t handle,
                        void** result) __asm__("__wrap_pthread_join");

namespace {

recordseam::Log theLog;
int failing = -1;

// The start whose thread is handle and has not been joined; -1 when none.
int find(pthread_t handle) {
  for (int i = 0; i < theLog.starts && i < recordseam::kMaxStarts; ++i) {
    const recordseam::Start& s = theLog.start[i];
    if (s.started && s.joins == 0 && pthread_equal(s.handle, handle) != 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  const int i = theLog.starts++;
  if (i >= recordseam::kMaxStarts) {
    return EAGAIN;
  }
  recordseam::Start& s = theLog.start[i];
  s = recordseam::Start{};
  s.arg = arg;
  std::memcpy(&s.atStart, arg, sizeof s.atStart);
  if (i == failing) {
    return EAGAIN;
  }
  const int rc = realCreate(handle, attr, body, arg);
  s.started = rc == 0;
  if (s.started) {
    s.handle = *handle;
  }
  return rc;
}

// A join of an unknown or already joined thread is not passed on: for the
// real function that is undefined.
extern "C" int wrapJoin(pthread_t handle, void** result) {
  const int i = find(handle);
  if (i < 0) {
    ++theLog.strayJoins;
    return ESRCH;
  }
  recordseam::Start& s = theLog.start[i];
  const int rc = realJoin(handle, result);
  ++s.joins;
  std::memcpy(&s.afterJoin, s.arg, sizeof s.afterJoin);
  theLog.order[theLog.joins++] = i;
  return rc;
}

namespace recordseam {

void reset(int failAt) {
  theLog = Log{};
  failing = failAt;
}

const Log& log() { return theLog; }

}  // namespace recordseam
