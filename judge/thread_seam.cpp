// Linked with -Wl,--wrap=pthread_create,--wrap=pthread_join, so
// that the routine's calls land here and go on to the real functions. Each
// worker runs through a trampoline that can hold it at a gate of its own
// until its join. No lock is shared between workers: a gate is one atomic of
// the worker's slot, which only the worker and the calling thread touch, so
// the seam adds no happens-before between two workers.
// Nothing else in a program that links it starts threads.
#include "thread_seam.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
#define SEAM_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEAM_LEAK_CHECK 1
#endif
#endif
#if defined(SEAM_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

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

// A gate's states.
constexpr int kClosed = 0;
constexpr int kRun = 1;   // the body may run
constexpr int kSkip = 2;  // the thread must end without running the body:
                          // its records may be gone with the routine's frame

// What the trampoline of start i needs; slots live as long as the process.
// Only the worker and the calling thread touch a slot.
struct Slot {
  void* (*body)(void*);    // the routine's thread body
  void* arg;               // its argument
  bool noBody;             // the body is left out (Options::skipAt)
  std::atomic<int> gate;   // kClosed, kRun or kSkip
  std::atomic<bool> done;  // the body has returned
};

seam::Log theLog;
seam::Options options;
Slot slot[seam::kMaxStarts];
std::atomic<bool> released{false};       // the together pace's signal
std::atomic<std::int64_t> lastEvent{0};  // steady ns of the last start or join
std::atomic<int> unpaced{0};
std::atomic<bool> callOver{false};  // buscar has returned: a worker still
                                    // held waits for joinLeftovers

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void touch() { lastEvent.store(nowNs(), std::memory_order_relaxed); }

// Whether the routine has neither started nor joined a thread for ms.
bool stalledFor(int ms) {
  return nowNs() - lastEvent.load(std::memory_order_relaxed) >
         std::int64_t{ms} * 1000000;
}

void nap() {
  const timespec pause{0, 20000};
  nanosleep(&pause, nullptr);
}

// Counts one worker that a pace could not keep, saturating.
void countUnpaced() {
  int seen = unpaced.load(std::memory_order_relaxed);
  while (seen < INT_MAX && !unpaced.compare_exchange_weak(
                               seen, seen + 1, std::memory_order_relaxed)) {
  }
}

// Waits at s's gate until the routine's join opens it, the together pace's
// signal comes, or the routine stalls; returns the gate's state then.
int waitAtGate(Slot& s) {
  for (;;) {
    const int state = s.gate.load(std::memory_order_acquire);
    if (state != kClosed) {
      return state;
    }
    if (options.together && (released.load(std::memory_order_acquire) ||
                             stalledFor(seam::kTogetherMs))) {
      return kRun;
    }
    if (!options.together && !callOver.load(std::memory_order_relaxed) &&
        stalledFor(seam::kStallMs)) {
      int closed = kClosed;
      if (s.gate.compare_exchange_strong(closed, kRun,
                                         std::memory_order_acq_rel)) {
        countUnpaced();
        return kRun;
      }
    }
    nap();
  }
}

void* trampoline(void* p) {
  Slot& s = *static_cast<Slot*>(p);
  const int state = waitAtGate(s);
  void* result = nullptr;
  if (s.noBody) {
    result = s.arg;
  } else if (state == kRun) {
    result = s.body(s.arg);
  }
  s.done.store(true, std::memory_order_release);
  return result;
}

// Lets worker i go on; when it has not been let go before and skip is set,
// it ends without running the routine's body.
void open(int i, bool skip) {
  int closed = kClosed;
  slot[i].gate.compare_exchange_strong(closed, skip ? kSkip : kRun,
                                       std::memory_order_acq_rel);
}

// The ahead pace: waits until worker i's body has ended, or the routine
// would wait for ever (the body waits for a worker not yet started).
void waitDone(int i) {
  while (!slot[i].done.load(std::memory_order_acquire)) {
    if (stalledFor(seam::kStallMs)) {
      countUnpaced();
      return;
    }
    nap();
  }
}

#if defined(SEAM_LEAK_CHECK)
// The threads of this process as /proc lists them; 0 when it cannot be read.
int tasks() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) {
    return 0;
  }
  int count = 0;
  // Only the calling thread reads this stream.
  while (const dirent* entry = readdir(dir)) {  // NOLINT(concurrency-mt-unsafe)
    count += entry->d_name[0] != '.' ? 1 : 0;
  }
  closedir(dir);
  return count;
}
#endif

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

// Arms slot i for a worker of body and arg under the current options.
void arm(int i, void* (*body)(void*), void* arg) {
  Slot& s = slot[i];
  s.body = body;
  s.arg = arg;
  s.noBody = i == options.skipAt;
  s.done.store(false, std::memory_order_relaxed);
  const bool gated = options.hold || options.together;
  s.gate.store(gated ? kClosed : kRun, std::memory_order_relaxed);
}

}  // namespace

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  touch();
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
  if (i == options.failAt || options.failAll) {
    return EAGAIN;
  }
  arm(i, body, arg);
  const int rc = realCreate(handle, attr, trampoline, &slot[i]);
  s.started = rc == 0;
  if (s.started) {
    s.handle = *handle;
    if (options.ahead) {
      waitDone(i);
    }
  }
  if (options.together && theLog.starts >= 8) {
    released.store(true, std::memory_order_release);
  }
  touch();
  return rc;
}

// A join of an unknown or already joined thread is not passed on: for the
// real function that is undefined, and here it is a fault to report.
extern "C" int wrapJoin(pthread_t handle, void** result) {
  touch();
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
  theLog.order[theLog.joins++] = i;
  touch();
  return rc;
}

namespace seam {

void reset(const Options& o) {
  theLog = Log{};
  theLog.startsBeforeFirstJoin = -1;
  options = o;
  released.store(false, std::memory_order_relaxed);
  unpaced.store(0, std::memory_order_relaxed);
  callOver.store(false, std::memory_order_relaxed);
  touch();
}

const Log& log() {
  callOver.store(true, std::memory_order_relaxed);
  theLog.unpaced = unpaced.load(std::memory_order_relaxed);
  return theLog;
}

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

void reportLeaks() {
#if defined(SEAM_LEAK_CHECK)
  // LeakSanitizer stops every thread of the process with ptrace to look, and
  // a thread that is still on its way out after its join can hold it up:
  // wait, a moment at most, until only the calling thread is left.
  for (int i = 0; i < 200 && tasks() > 1; ++i) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  __lsan_do_recoverable_leak_check();
#endif
}

}  // namespace seam
