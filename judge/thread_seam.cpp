// Linked with -Wl,--wrap=pthread_create,--wrap=pthread_join, so
// that the routine's calls land here and go on to the real functions. Each
// worker runs through a trampoline that can hold it at a gate until its join.
// Nothing else in a program that links it starts threads.
#include "thread_seam.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

// The names ld looks for; declared through asm labels so that no reserved
// identifier appears in C++.
extern "C" int realCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                          void*) __asm__("__real_pthread_create");
extern "C" int realJoin(pthread_t, void**) __asm__("__real_pthread_join");
extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*),
                          void* arg) __asm__("__wrap_pthread_create");
extern "C" int wrapJoin(pthread_t handle,
                        void** result) __asm__("__wrap_pthread_join");

namespace {

// What the trampoline of start i needs; slots live as long as the process.
struct Slot {
  void* (*body)(void*);  // the routine's thread body
  void* arg;             // its argument
  bool open;             // the worker may go on
  bool done;             // the body has returned
  bool skip;             // ...and must not run the body: its records may be
                         // gone with the routine's frame
};

seam::Log theLog;
seam::Options options;
Slot slot[seam::kMaxStarts];
std::mutex gateLock;
std::condition_variable gateChanged;

void* trampoline(void* p) {
  Slot& s = *static_cast<Slot*>(p);
  bool skip = false;
  {
    std::unique_lock<std::mutex> lock(gateLock);
    gateChanged.wait(lock, [&] { return s.open; });
    skip = s.skip;
  }
  void* result = skip ? nullptr : s.body(s.arg);
  {
    const std::lock_guard<std::mutex> lock(gateLock);
    s.done = true;
  }
  gateChanged.notify_all();
  return result;
}

// Lets worker i go on; when it has not been let go before and skip is set,
// it ends without running the routine's body.
void open(int i, bool skip) {
  {
    const std::lock_guard<std::mutex> lock(gateLock);
    slot[i].skip = skip && !slot[i].open;
    slot[i].open = true;
  }
  gateChanged.notify_all();
}

void copyArg(unsigned char* to, const void* arg) {
  if (options.snapshot > 0 && arg != nullptr) {
    std::memcpy(to, arg, options.snapshot);
  }
}

// The start whose thread is handle and has not been joined; -1 when none.
int find(pthread_t handle) {
  for (int i = 0; i < seam::recorded(theLog); ++i) {
    const seam::Start& s = theLog.start[i];
    if (s.started && s.joins == 0 && pthread_equal(s.handle, handle) != 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  const int i = seam::recorded(theLog);
  if (theLog.starts < UINT64_MAX) {
    ++theLog.starts;
  }
  if (options.onRunaway != nullptr && theLog.starts >= options.runawayAt &&
      options.runawayAt > 0) {
    options.onRunaway(theLog.starts);
  }
  if (i >= seam::kMaxStarts) {
    return EAGAIN;
  }
  seam::Start& s = theLog.start[i];
  s = seam::Start{};
  s.arg = arg;
  copyArg(s.atStart, arg);
  if (i == options.failAt || options.failAll) {
    return EAGAIN;
  }
  slot[i] = Slot{body, arg, !options.hold, false, false};
  const int rc = realCreate(handle, attr, trampoline, &slot[i]);
  s.started = rc == 0;
  if (s.started) {
    s.handle = *handle;
    if (options.ahead) {
      std::unique_lock<std::mutex> lock(gateLock);
      gateChanged.wait(lock, [&] { return slot[i].done; });
    }
  }
  return rc;
}

// A join of an unknown or already joined thread is not passed on: for the
// real function that is undefined, and here it is a fault to report.
extern "C" int wrapJoin(pthread_t handle, void** result) {
  const int i = find(handle);
  if (i < 0) {
    if (theLog.strayJoins < INT_MAX) {
      ++theLog.strayJoins;
    }
    return ESRCH;
  }
  seam::Start& s = theLog.start[i];
  if (theLog.startsBeforeFirstJoin < 0) {
    theLog.startsBeforeFirstJoin = seam::recorded(theLog);
  }
  open(i, false);
  const int rc = realJoin(handle, result);
  ++s.joins;
  copyArg(s.afterJoin, s.arg);
  theLog.order[theLog.joins++] = i;
  return rc;
}

namespace seam {

void reset(const Options& o) {
  theLog = Log{};
  theLog.startsBeforeFirstJoin = -1;
  options = o;
  if (options.snapshot > kMaxSnapshot) {
    options.snapshot = kMaxSnapshot;
  }
}

const Log& log() { return theLog; }

int recorded(const Log& log) {
  return log.starts < static_cast<std::uint64_t>(kMaxStarts)
             ? static_cast<int>(log.starts)
             : kMaxStarts;
}

void joinLeftovers() {
  for (int i = 0; i < recorded(theLog); ++i) {
    Start& s = theLog.start[i];
    if (s.started && s.joins == 0) {
      open(i, true);
      realJoin(s.handle, nullptr);
      ++s.joins;
    }
  }
}

long warmUp() {
  long tid = -1;
  pthread_t handle;
  const auto body = [](void* into) -> void* {
    *static_cast<long*>(into) = syscall(SYS_gettid);
    return nullptr;
  };
  if (realCreate(&handle, nullptr, body, &tid) != 0) {
    return -1;
  }
  realJoin(handle, nullptr);
  return tid;
}

}  // namespace seam
