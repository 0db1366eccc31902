// Test-only: linked with -Wl,--wrap=pthread_create,--wrap=pthread_join, so
// buscar's calls land here and go on to the real functions. Calls from other
// units of the test binary are redirected too, and pass through unlogged only
// if they come while no test is looking; gtest itself starts no threads here.
#include "pthread_seam.h"

#include <cerrno>

// The names ld looks for; declared through asm labels so that no reserved
// identifier appears in C++.
extern "C" int realCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                          void*) __asm__("__real_pthread_create");
extern "C" int realJoin(pthread_t, void**) __asm__("__real_pthread_join");

namespace {

seam::Log theLog;
int failIndex = -1;

}  // namespace

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*),
                          void* arg) __asm__("__wrap_pthread_create");
extern "C" int wrapJoin(pthread_t handle,
                        void** result) __asm__("__wrap_pthread_join");

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  const int i = theLog.starts;
  if (i >= seam::kMaxStarts) {
    return EAGAIN;
  }
  ++theLog.starts;
  seam::Start& s = theLog.start[i];
  s = seam::Start{};
  // Copied before the start: afterwards the record belongs to the worker.
  s.where = static_cast<const BuscarArgs*>(arg);
  s.record = *s.where;
  if (i == failIndex) {
    return EAGAIN;
  }
  const int rc = realCreate(handle, attr, body, arg);
  s.started = rc == 0;
  if (s.started) {
    s.handle = *handle;
  }
  return rc;
}

extern "C" int wrapJoin(pthread_t handle, void** result) {
  const int rc = realJoin(handle, result);
  int found = -1;
  for (int i = 0; i < theLog.starts; ++i) {
    const seam::Start& s = theLog.start[i];
    if (s.started && !s.joined && pthread_equal(s.handle, handle) != 0) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    ++theLog.badJoins;
    return rc;
  }
  seam::Start& s = theLog.start[found];
  s.joined = true;
  s.res = s.where->res;  // after the join, as buscar itself may read it
  if (theLog.joins < seam::kMaxStarts) {
    theLog.order[theLog.joins] = found;
  }
  ++theLog.joins;
  return rc;
}

namespace seam {

void reset() {
  theLog = Log{};
  failIndex = -1;
}

void failAt(int index) { failIndex = index; }

const Log& log() { return theLog; }

}  // namespace seam
