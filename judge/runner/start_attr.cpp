// Only the attribute's public getters are read, so that nothing of glibc's
// layout is assumed but what its getters say of an unset field.
#include "start_attr.h"

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace startattr {

namespace {

// Room for 4096 processors: a larger set in an attribute is read as one
// that widens.
constexpr int kSets = 4;

// Whether every bit of sets is set: what glibc's getter gives for an
// attribute without processors of its own.
bool allSet(const cpu_set_t (&sets)[kSets]) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(sets);
  for (std::size_t i = 0; i < sizeof sets; ++i) {
    if (bytes[i] != 0xff) {
      return false;
    }
  }
  return true;
}

// The processors that attr pins a thread to: 0 when it names none, EINVAL
// for an empty set, and a nonzero refused when it names any that the
// calling thread does not have.
int vetProcessors(const pthread_attr_t* attr, bool& named, long& refused) {
  cpu_set_t want[kSets];
  named = false;
  if (pthread_attr_getaffinity_np(attr, sizeof want, want) != 0) {
    refused = SYS_sched_setaffinity;
    return EPERM;
  }
  if (allSet(want)) {
    return 0;
  }
  named = true;
  cpu_set_t has[kSets] = {};
  if (sched_getaffinity(0, sizeof has, has) != 0) {
    refused = SYS_sched_setaffinity;
    return EPERM;
  }
  const auto* w = reinterpret_cast<const unsigned char*>(want);
  const auto* h = reinterpret_cast<const unsigned char*>(has);
  bool any = false;
  for (std::size_t i = 0; i < sizeof want; ++i) {
    if ((w[i] & ~h[i]) != 0) {
      refused = SYS_sched_setaffinity;
      return EPERM;
    }
    any = any || w[i] != 0;
  }
  return any ? 0 : EINVAL;
}

// Whether attr sets the scheduling explicitly (named), and, if so, whether
// to anything but the calling thread's own policy and priority (refused).
void vetScheduling(const pthread_attr_t* attr, bool& named, long& refused) {
  int inherit = PTHREAD_INHERIT_SCHED;
  pthread_attr_getinheritsched(attr, &inherit);
  named = inherit == PTHREAD_EXPLICIT_SCHED;
  if (!named) {
    return;
  }
  int policy = -1;
  sched_param param{};
  int ownPolicy = -2;
  sched_param own{};
  if (pthread_attr_getschedpolicy(attr, &policy) != 0 ||
      pthread_attr_getschedparam(attr, &param) != 0 ||
      pthread_getschedparam(pthread_self(), &ownPolicy, &own) != 0 ||
      policy != ownPolicy || param.sched_priority != own.sched_priority) {
    refused = SYS_sched_setscheduler;
  }
}

// A fresh attribute with attr's stack, guard and signal mask, joinable,
// inheriting the caller's scheduling and processors. glibc's getter gives
// an unset stack as one that ends at address 0, which no stack can.
int plainCopy(const pthread_attr_t* attr, pthread_attr_t& plain) {
  std::size_t size = 0;
  std::size_t guard = 0;
  void* stack = nullptr;
  std::size_t stackSize = 0;
  sigset_t mask;
  if (pthread_attr_getstacksize(attr, &size) != 0 ||
      pthread_attr_getguardsize(attr, &guard) != 0 ||
      pthread_attr_getstack(attr, &stack, &stackSize) != 0) {
    return EINVAL;
  }
  const int masked = pthread_attr_getsigmask_np(attr, &mask);
  if (pthread_attr_init(&plain) != 0) {
    return EAGAIN;
  }
  const bool ownStack =
      reinterpret_cast<std::uintptr_t>(stack) + stackSize != 0;
  int rc = pthread_attr_setstacksize(&plain, size);
  rc = rc != 0 ? rc : pthread_attr_setguardsize(&plain, guard);
  if (rc == 0 && ownStack) {
    rc = pthread_attr_setstack(&plain, stack, stackSize);
  }
  if (rc == 0 && masked == 0) {
    rc = pthread_attr_setsigmask_np(&plain, &mask);
  }
  if (rc != 0) {
    pthread_attr_destroy(&plain);
  }
  return rc;
}

}  // namespace

int vet(const pthread_attr_t* attr, Vetted& v) {
  v.own = false;
  v.detached = false;
  v.refused = 0;
  if (attr == nullptr) {
    return 0;
  }
  int state = PTHREAD_CREATE_JOINABLE;
  pthread_attr_getdetachstate(attr, &state);
  v.detached = state == PTHREAD_CREATE_DETACHED;
  bool pinned = false;
  const int rc = vetProcessors(attr, pinned, v.refused);
  bool scheduled = false;
  vetScheduling(attr, scheduled, v.refused);
  if (v.refused != 0) {
    return EPERM;
  }
  if (rc != 0) {
    return rc;
  }
  if (!pinned && !scheduled && !v.detached) {
    return 0;
  }
  const int made = plainCopy(attr, v.plain);
  v.own = made == 0;
  return made;
}

const pthread_attr_t* use(const pthread_attr_t* attr, const Vetted& v) {
  return v.own ? &v.plain : attr;
}

void release(Vetted& v) {
  if (v.own) {
    pthread_attr_destroy(&v.plain);
    v.own = false;
  }
}

}  // namespace startattr
