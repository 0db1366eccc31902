// Linked with --wrap of pthread_create, pthread_detach and every join
// (pthread_join, pthread_tryjoin_np, pthread_timedjoin_np,
// pthread_clockjoin_np), so that the routine's calls land here and go on to
// the real functions. Every thread is started joinable, whatever the
// routine asked: a detached one is detached in the records alone, so that
// no join of the seam's ever names a thread that may be gone, and a join of
// the routine's of a detached thread fails as the real one would. A join
// counts only once the real join has succeeded. Each
// worker runs through a trampoline that can hold it at a gate of its own
// until its join. No lock is shared between workers: a gate is one atomic of
// the worker's slot, which only the worker and the calling thread write, and
// the paces that order workers in time read the others' slots relaxed, so
// the seam adds no happens-before between two workers.
// Nothing else in a program that links it starts threads.
#include "thread_seam.h"

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "start_attr.h"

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
extern "C" int realTryJoin(pthread_t,
                           void**) __asm__("__real_pthread_tryjoin_np");
extern "C" int realTimedJoin(pthread_t, void**, const timespec*) __asm__(
    "__real_pthread_timedjoin_np");
extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*),
                          void* arg) __asm__("__wrap_pthread_create");
extern "C" int wrapJoin(pthread_t handle,
                        void** result) __asm__("__wrap_pthread_join");
extern "C" int wrapTryJoin(pthread_t handle,
                           void** result) __asm__("__wrap_pthread_tryjoin_np");
extern "C" int wrapTimedJoin(
    pthread_t handle, void** result,
    const timespec* deadline) __asm__("__wrap_pthread_timedjoin_np");
extern "C" int wrapClockJoin(
    pthread_t handle, void** result, clockid_t clock,
    const timespec* deadline) __asm__("__wrap_pthread_clockjoin_np");
extern "C" int wrapDetach(pthread_t handle) __asm__("__wrap_pthread_detach");

namespace {

// A gate's states.
constexpr int kClosed = 0;
constexpr int kRun = 1;   // the body may run
constexpr int kSkip = 2;  // the thread must end without running the body:
                          // its records may be gone with the routine's frame

// What the trampoline of start i needs; slots live as long as the process.
// Only the worker and the calling thread write a slot.
struct Slot {
  void* (*body)(void*);       // the routine's thread body
  void* arg;                  // its argument
  bool noBody;                // the body is left out (Options::skipAt)
  std::atomic<int> gate;      // kClosed, kRun or kSkip
  std::atomic<bool> done;     // the body has returned
  std::atomic<bool> running;  // started, and its trampoline has not returned
  std::atomic<long> tid;      // the kernel's id of its last thread; 0: none
  std::atomic<bool> arrived;  // paired: at its pair's moment
  std::atomic<std::int64_t> moment;  // paired, the first of a pair: the
                                     // steady ns of the pair's first round
  std::atomic<int> cpu;              // paired: its processor at its last round
  std::atomic<int> round;  // paired: 2k + 1 once it came on time to round k,
                           // 2k + 2 once it came late; 0: no round yet
  std::atomic<std::int64_t> ended;  // steady ns once the body had returned;
                                    // 0: it never ran
};

// One start's record. Any thread of the routine's may start or join a
// thread, so every field is an atomic, read and written relaxed: the seam
// never orders two threads of the routine's, and a record is only ever
// changed by the start that took its ticket and the join that claimed it.
struct Record {
  std::atomic<void*> arg;
  std::atomic<bool> started;
  std::atomic<pthread_t> handle;  // valid once started
  std::atomic<int> joins;         // 1 once a join has claimed the thread
  std::atomic<bool> detached;     // detached, in the records alone
};

// What the call did so far, as the starts and joins of any thread leave it.
struct Records {
  std::atomic<std::uint64_t> starts;  // saturating; each start's ticket
  std::atomic<int> joins;
  std::atomic<int> strayJoins;
  std::atomic<int> startsBeforeFirstJoin;
  std::atomic<int> firstJoined;
  std::atomic<int> order[seam::kMaxStarts];
  Record start[seam::kMaxStarts];
};

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

Records records;
seam::Log theLog;  // the caller's copy of records, made by log()
seam::Options options;
Slot slot[seam::kMaxStarts];
std::atomic<bool> released{false};       // the together pace's signal
std::atomic<std::int64_t> lastEvent{0};  // steady ns of the last start or join
std::atomic<int> unpaced{0};
std::atomic<int> pairsMet{0};
std::atomic<bool> callOver{false};  // buscar has returned: a worker still
                                    // held waits for joinLeftovers
// How deep the calling thread is in the judge's own code: read by the fault
// handler of the thread that faulted, so a plain thread-local.
thread_local int ownDepth = 0;

// Leaves the judge's own code for the routine's while it lives: the body of
// a worker, and the real calls that write through the routine's pointers.
struct RoutineCode {
  int depth;
  RoutineCode() : depth(ownDepth) { ownDepth = 0; }
  ~RoutineCode() { ownDepth = depth; }
  RoutineCode(const RoutineCode&) = delete;
  RoutineCode& operator=(const RoutineCode&) = delete;
};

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

void nap(long ns = 20000) {
  const timespec pause{0, ns};
  nanosleep(&pause, nullptr);
}

// How long a worker of an ordered pace sleeps between looks at its turn:
// long enough that the workers waiting for theirs seldom take a processor
// from the two of a pair at their moment, which matters where there are
// only two.
constexpr long kTurnNapNs = 200000;

// The value of v once it is not 0, looked at for ns at most without
// sleeping, and at the clock only now and then, so that the look itself is
// prompt; 0 when ns passed first.
template <typename T>
T spinUntilSet(const std::atomic<T>& v, std::int64_t ns) {
  const std::int64_t until = nowNs() + ns;
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      const T seen = v.load(std::memory_order_relaxed);
      if (seen != T{}) {
        return seen;
      }
    }
    if (nowNs() >= until) {
      return T{};
    }
  }
}

// Adds one to count, saturating; returns what it held before.
int countOne(std::atomic<int>& count) {
  int seen = count.load(kRelaxed);
  while (seen < INT_MAX &&
         !count.compare_exchange_weak(seen, seen + 1, kRelaxed)) {
  }
  return seen;
}

// Counts one worker that a pace could not keep, saturating.
void countUnpaced() { countOne(unpaced); }

// The ticket of a start: the starts seen before it, UINT64_MAX once they
// saturate. No two starts get the same ticket below that.
std::uint64_t takeTicket() {
  std::uint64_t seen = records.starts.load(kRelaxed);
  while (seen < UINT64_MAX &&
         !records.starts.compare_exchange_weak(seen, seen + 1, kRelaxed)) {
  }
  return seen;
}

// The starts recorded so far: those that took a ticket, at most kMaxStarts.
int recordedNow() {
  const std::uint64_t starts = records.starts.load(kRelaxed);
  return starts < static_cast<std::uint64_t>(seam::kMaxStarts)
             ? static_cast<int>(starts)
             : seam::kMaxStarts;
}

// Whether the paces that order the workers by themselves, whatever their
// joins, are on.
bool ordered() { return options.reversed || options.paired; }

// Whether the eighth start has returned, or the routine has stopped
// starting threads: the together, reversed and paired paces' signal.
bool allStarted() {
  return released.load(std::memory_order_acquire) ||
         stalledFor(seam::kTogetherMs);
}

// Whether start j is not running the routine's body any more, or never
// will: its start failed, or its body has returned. Read relaxed, so that
// no worker's wait orders it after another's writes.
bool over(int j) {
  return !records.start[j].started.load(kRelaxed) ||
         slot[j].done.load(kRelaxed);
}

// Whether it is worker i's turn in an ordered pace: in the reversed one,
// every later start is over; in the paired one, starts 0 and 1 once every
// other start is over, and the others at once.
bool turnOf(int i) {
  if (!allStarted()) {
    return false;
  }
  const int starts = recordedNow();
  if (options.paired && i >= 2) {
    return true;
  }
  const int from = options.reversed ? i + 1 : 2;
  for (int j = from; j < starts; ++j) {
    if (!over(j)) {
      return false;
    }
  }
  return true;
}

// Spins until the steady clock reads ns, without sleeping: a sleep's
// wake-up is far less exact. The steady clock is one for all processors.
void spinTill(std::int64_t ns) {
  while (nowNs() < ns) {
  }
}

// The paired pace's rounds. The two of a pair spin to the moment of a
// round, say whether they came to it on time (not held up by the kernel on
// the way), and go once both did; else they try the next round. The first
// round begins far enough ahead that the second of the pair, spinning
// already, has read its moment; the last one a millisecond later, since
// two that the kernel put on one processor never both come on time.
constexpr std::int64_t kMomentAheadNs = 2000;
constexpr std::int64_t kRoundNs = 20000;
constexpr std::int64_t kLateNs = 500;
constexpr std::int64_t kGoAfterNs = 1000;  // after a round's moment: both
                                           // have read each other's word
constexpr int kRounds = 50;
constexpr long kMoveNapNs = 50000;

// Round k of worker i of a pair whose first round is at first: whether
// both came to its moment on time.
bool bothOnTime(int i, std::int64_t first, int k) {
  const std::int64_t at = first + kRoundNs * k;
  if (nowNs() <= at) {
    spinTill(at);
  }
  const bool onTime = nowNs() - at <= kLateNs;
  slot[i].cpu.store(sched_getcpu(), kRelaxed);
  slot[i].round.store(2 * k + (onTime ? 1 : 2), kRelaxed);
  const std::atomic<int>& other = slot[i ^ 1].round;
  while (other.load(kRelaxed) < 2 * k + 1 && nowNs() < at + kRoundNs / 2) {
  }
  const bool both = onTime && other.load(kRelaxed) == 2 * k + 1;
  // Two on one processor never both come on time: the second sleeps a
  // moment, and the kernel may wake it on another.
  if (!both && i % 2 == 1 && sched_getcpu() == slot[i ^ 1].cpu.load(kRelaxed)) {
    nap(kMoveNapNs);
  }
  return both;
}

// The paired pace's moment of worker i and its partner: the second of the
// pair says that it has come, the first waits for that (kPairWaitUs at
// most) and sets the first round's moment, the second waits for it; in the
// first round in which both come on time they go, a moment after it, the
// one that lagNs names that much later. A partner that was never started,
// or has ended, is not waited for.
void meetPartner(int i) {
  const int partner = i ^ 1;
  const bool first = i % 2 == 0;
  if (partner >= recordedNow() || over(partner)) {
    return;
  }
  const std::int64_t wait = std::int64_t{seam::kPairWaitUs} * 1000;
  std::int64_t moment = 0;
  if (first) {
    spinUntilSet(slot[partner].arrived, wait);
    moment = nowNs() + kMomentAheadNs;
    slot[i].moment.store(moment, kRelaxed);
  } else {
    slot[i].arrived.store(true, kRelaxed);
    moment = spinUntilSet(slot[partner].moment, wait);
  }
  if (moment == 0) {
    return;
  }
  int k = 0;
  bool met = false;
  while (k < kRounds && !(met = bothOnTime(i, moment, k))) {
    // A worker held up for several rounds joins the round of the clock.
    k = std::max(k + 1, static_cast<int>((nowNs() - moment) / kRoundNs) + 1);
  }
  if (met && first) {
    countOne(pairsMet);
  }
  const std::int64_t lag = options.lagNs;
  const std::int64_t mine =
      (first ? lag > 0 : lag < 0) ? (lag < 0 ? -lag : lag) : 0;
  spinTill(moment + kRoundNs * k + kGoAfterNs + mine);
}

// Lets worker i of an ordered pace go on its turn, or once the routine has
// stalled (it waits for its workers some other way), but never once the
// call is over: then only joinLeftovers lets it go. Returns whether it goes.
bool goInOrder(Slot& s, int i) {
  if (callOver.load(std::memory_order_relaxed)) {
    return false;
  }
  const bool turn = turnOf(i);
  if (!turn && !stalledFor(seam::kStallMs)) {
    return false;
  }
  int closed = kClosed;
  if (!s.gate.compare_exchange_strong(closed, kRun,
                                      std::memory_order_acq_rel)) {
    return false;
  }
  if (!turn) {
    countUnpaced();
  } else if (options.paired && i < 2) {
    meetPartner(i);
  }
  return true;
}

// Waits at s's gate (worker i's) until the routine's join opens it, the
// together pace's signal comes, its turn comes in an ordered pace, or the
// routine stalls; returns the gate's state then.
int waitAtGate(Slot& s, int i) {
  for (;;) {
    const int state = s.gate.load(std::memory_order_acquire);
    if (state != kClosed) {
      return state;
    }
    if (options.together && allStarted()) {
      return kRun;
    }
    if (ordered()) {
      if (goInOrder(s, i)) {
        return kRun;
      }
      nap(kTurnNapNs);
      continue;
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

// Whether no worker but self may be waiting for self's body: each other
// one of the call has ended its body, or never got past its gate.
bool othersSettled(const Slot& self) {
  for (int i = 0; i < recordedNow(); ++i) {
    const Slot& s = slot[i];
    if (&s != &self && s.running.load(std::memory_order_acquire) &&
        !s.done.load(std::memory_order_acquire) &&
        s.gate.load(std::memory_order_acquire) != kClosed) {
      return false;
    }
  }
  return true;
}

// The thread of a start whose body is left out: it ends without the body
// once the routine joins it and no other worker may be waiting for it, or
// once the call is over. A routine that waits for it some other way (its
// workers meet at a barrier, buscar counts those that ended) would wait for
// ever: once the routine has stalled, the body runs after all, on values
// that hold no solution (Options::onSkipStall), the other workers' scans
// long done.
void* withoutBody(Slot& s) {
  for (;;) {
    const int state = s.gate.load(std::memory_order_acquire);
    if (state == kSkip || (state == kRun && othersSettled(s))) {
      return s.arg;
    }
    if (options.onSkipStall != nullptr &&
        !callOver.load(std::memory_order_relaxed) &&
        stalledFor(seam::kStallMs)) {
      countUnpaced();
      options.onSkipStall();
      const RoutineCode routine;
      return s.body(s.arg);
    }
    nap();
  }
}

void* trampoline(void* p) {
  const seam::OwnCode own;
  Slot& s = *static_cast<Slot*>(p);
  s.tid.store(syscall(SYS_gettid), std::memory_order_relaxed);
  if (s.noBody) {
    void* result = withoutBody(s);
    s.done.store(true, std::memory_order_release);
    s.running.store(false, std::memory_order_release);
    return result;
  }
  const int state = waitAtGate(s, static_cast<int>(&s - slot));
  void* result = nullptr;
  if (state == kRun) {
    {
      const RoutineCode routine;
      result = s.body(s.arg);
    }
    // Taken before done is set, so that the next of an ordered pace, which
    // waits for done, never begins before it.
    s.ended.store(nowNs(), std::memory_order_relaxed);
  }
  s.done.store(true, std::memory_order_release);
  s.running.store(false, std::memory_order_release);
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

// Claims record i for one join; false when it is not started or another
// join has claimed it.
bool claim(int i) {
  Record& r = records.start[i];
  int none = 0;
  return r.started.load(kRelaxed) &&
         r.joins.compare_exchange_strong(none, 1, kRelaxed);
}

// Gives back record i's claim, after a join that did not join.
void unclaim(int i) { records.start[i].joins.store(0, kRelaxed); }

// The start whose thread is handle and that no join had claimed; -1 when
// none. With take, it is claimed now for this join.
int find(pthread_t handle, bool take = true) {
  for (int i = 0; i < recordedNow(); ++i) {
    const Record& r = records.start[i];
    if (r.started.load(kRelaxed) && r.joins.load(kRelaxed) == 0 &&
        pthread_equal(r.handle.load(kRelaxed), handle) != 0 &&
        (!take || claim(i))) {
      return i;
    }
  }
  return -1;
}

// How a join waits: for ever, not at all, or until a deadline of a clock.
enum class Wait { kEver, kTry, kTimed, kClock };

struct JoinCall {
  Wait wait;
  clockid_t clock;           // for kClock
  const timespec* deadline;  // for kTimed and kClock
};

// Whether clock has reached deadline.
bool passed(clockid_t clock, const timespec& deadline) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// A join until a deadline of clock, made of joins that every runtime sees
// (ThreadSanitizer has none of pthread_clockjoin_np, and would take the
// thread for one never joined): the timed join for the wall clock, and for
// the monotonic one tries a millisecond apart, which cost the caller no
// processor time to speak of.
int clockJoin(pthread_t handle, void** result, clockid_t clock,
              const timespec* deadline) {
  if (deadline == nullptr) {
    return realJoin(handle, result);
  }
  if (clock == CLOCK_REALTIME) {
    return realTimedJoin(handle, result, deadline);
  }
  if (clock != CLOCK_MONOTONIC || deadline->tv_nsec < 0 ||
      deadline->tv_nsec >= 1000000000) {
    return EINVAL;
  }
  for (;;) {
    const int rc = realTryJoin(handle, result);
    if (rc != EBUSY) {
      return rc;
    }
    if (passed(clock, *deadline)) {
      return ETIMEDOUT;
    }
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

int realJoinAs(const JoinCall& how, pthread_t handle, void** result) {
  switch (how.wait) {
    case Wait::kTry:
      return realTryJoin(handle, result);
    case Wait::kTimed:
      return realTimedJoin(handle, result, how.deadline);
    case Wait::kClock:
      return clockJoin(handle, result, how.clock, how.deadline);
    case Wait::kEver:
      break;
  }
  return realJoin(handle, result);
}

// Files a join of start i as the first, when none was before: with the
// starts recorded as it began.
void firstJoin(int i, int startsThen) {
  int unset = -1;
  if (records.startsBeforeFirstJoin.compare_exchange_strong(unset, startsThen,
                                                            kRelaxed)) {
    records.firstJoined.store(i, kRelaxed);
  }
}

// Every join of the routine's. A join of an unknown or already joined
// thread is not passed on: for the real function that is undefined, and
// here it is a fault to report. One that does not join (a detached thread,
// a try that found it running, a deadline passed, the caller itself) gives
// its claim back and counts for nothing. A join that waits for ever is the
// first as it begins, as a routine's order of joins is read; one that may
// fail, only once it has joined.
int joinAs(const JoinCall& how, pthread_t handle, void** result) {
  const seam::OwnCode own;
  touch();
  if (pthread_equal(handle, pthread_self()) != 0) {
    return EDEADLK;
  }
  const int i = find(handle);
  if (i < 0) {
    countOne(records.strayJoins);
    return ESRCH;
  }
  // Held or not, a thread that the routine tries to join may run now; in
  // the paces that order the workers by themselves, on its turn.
  if (!ordered()) {
    open(i, false);
  }
  if (records.start[i].detached.load(kRelaxed)) {
    unclaim(i);
    return EINVAL;
  }
  const int startsThen = recordedNow();
  if (how.wait == Wait::kEver) {
    firstJoin(i, startsThen);
  }
  int rc = 0;
  {
    const RoutineCode routine;  // it writes through result
    rc = realJoinAs(how, handle, result);
  }
  if (rc != 0) {
    unclaim(i);
    touch();
    return rc;
  }
  firstJoin(i, startsThen);
  const int k = countOne(records.joins);
  if (k < seam::kMaxStarts) {
    records.order[k].store(i, kRelaxed);
  }
  touch();
  return 0;
}

// Arms slot i for a worker of body and arg under the current options.
void arm(int i, void* (*body)(void*), void* arg) {
  Slot& s = slot[i];
  s.body = body;
  s.arg = arg;
  s.noBody = i == options.skipAt;
  s.done.store(false, std::memory_order_relaxed);
  s.running.store(true, std::memory_order_relaxed);
  s.arrived.store(false, std::memory_order_relaxed);
  s.moment.store(0, std::memory_order_relaxed);
  s.round.store(0, std::memory_order_relaxed);
  s.ended.store(0, std::memory_order_relaxed);
  const bool gated = options.hold || options.together || ordered() || s.noBody;
  s.gate.store(gated ? kClosed : kRun, std::memory_order_relaxed);
}

}  // namespace

extern "C" int wrapCreate(pthread_t* handle, const pthread_attr_t* attr,
                          void* (*body)(void*), void* arg) {
  const seam::OwnCode own;
  touch();
  const std::uint64_t ticket = takeTicket();
  const std::uint64_t starts = ticket < UINT64_MAX ? ticket + 1 : ticket;
  if (options.onRunaway != nullptr && starts >= options.runawayAt &&
      options.runawayAt > 0) {
    options.onRunaway(starts);
  }
  if (ticket >= static_cast<std::uint64_t>(seam::kMaxStarts)) {
    return EAGAIN;
  }
  const int i = static_cast<int>(ticket);
  Record& r = records.start[i];
  r.arg.store(arg, kRelaxed);
  if (i == options.failAt || options.failAll) {
    return EAGAIN;
  }
  startattr::Vetted vetted{};
  int bad = 0;
  {
    const RoutineCode routine;  // it reads the routine's attribute
    bad = startattr::vet(attr, vetted);
  }
  if (vetted.refused != 0 && options.onRefused != nullptr) {
    options.onRefused(vetted.refused);
  }
  if (bad != 0) {
    return bad;
  }
  r.detached.store(vetted.detached, kRelaxed);
  arm(i, body, arg);
  int rc = 0;
  {
    const RoutineCode routine;  // it writes through handle
    rc = realCreate(handle, startattr::use(attr, vetted), trampoline, &slot[i]);
  }
  startattr::release(vetted);
  if (rc != 0) {
    slot[i].running.store(false, std::memory_order_relaxed);
  }
  if (rc == 0) {
    r.handle.store(*handle, kRelaxed);
    r.started.store(true, kRelaxed);
    if (options.ahead) {
      waitDone(i);
    }
  }
  if ((options.together || ordered()) && starts >= 8) {
    released.store(true, std::memory_order_release);
  }
  touch();
  return rc;
}

extern "C" int wrapJoin(pthread_t handle, void** result) {
  return joinAs({Wait::kEver, CLOCK_REALTIME, nullptr}, handle, result);
}

extern "C" int wrapTryJoin(pthread_t handle, void** result) {
  return joinAs({Wait::kTry, CLOCK_REALTIME, nullptr}, handle, result);
}

extern "C" int wrapTimedJoin(pthread_t handle, void** result,
                             const timespec* deadline) {
  return joinAs({Wait::kTimed, CLOCK_REALTIME, deadline}, handle, result);
}

extern "C" int wrapClockJoin(pthread_t handle, void** result, clockid_t clock,
                             const timespec* deadline) {
  return joinAs({Wait::kClock, clock, deadline}, handle, result);
}

// Marks the thread detached in the records; it stays joinable, for
// joinLeftovers. Any other handle is not passed on, as with a join.
extern "C" int wrapDetach(pthread_t handle) {
  const seam::OwnCode own;
  const int i = find(handle, false);
  if (i < 0) {
    return ESRCH;
  }
  bool joinable = false;
  return records.start[i].detached.compare_exchange_strong(joinable, true,
                                                           kRelaxed)
             ? 0
             : EINVAL;
}

namespace seam {

void reset(const Options& o) {
  records.starts.store(0, kRelaxed);
  records.joins.store(0, kRelaxed);
  records.strayJoins.store(0, kRelaxed);
  records.startsBeforeFirstJoin.store(-1, kRelaxed);
  records.firstJoined.store(-1, kRelaxed);
  for (int i = 0; i < kMaxStarts; ++i) {
    records.order[i].store(0, kRelaxed);
    Record& r = records.start[i];
    r.arg.store(nullptr, kRelaxed);
    r.started.store(false, kRelaxed);
    r.handle.store(pthread_t{}, kRelaxed);
    r.joins.store(0, kRelaxed);
    r.detached.store(false, kRelaxed);
  }
  options = o;
  released.store(false, std::memory_order_relaxed);
  unpaced.store(0, std::memory_order_relaxed);
  pairsMet.store(0, std::memory_order_relaxed);
  callOver.store(false, std::memory_order_relaxed);
  touch();
}

const Log& log() {
  callOver.store(true, std::memory_order_relaxed);
  theLog = Log{};
  theLog.starts = records.starts.load(kRelaxed);
  theLog.joins = records.joins.load(kRelaxed);
  theLog.strayJoins = records.strayJoins.load(kRelaxed);
  theLog.startsBeforeFirstJoin = records.startsBeforeFirstJoin.load(kRelaxed);
  theLog.firstJoined = records.firstJoined.load(kRelaxed);
  theLog.unpaced = unpaced.load(std::memory_order_relaxed);
  theLog.pairsMet = pairsMet.load(std::memory_order_relaxed);
  for (int k = 0; k < kMaxStarts; ++k) {
    theLog.order[k] = records.order[k].load(kRelaxed);
  }
  for (int i = 0; i < recorded(theLog); ++i) {
    const Record& r = records.start[i];
    Start& s = theLog.start[i];
    s.arg = r.arg.load(kRelaxed);
    s.started = r.started.load(kRelaxed);
    s.handle = r.handle.load(kRelaxed);
    s.joins = r.joins.load(kRelaxed);
    s.detached = r.detached.load(kRelaxed);
    s.ended = slot[i].ended.load(std::memory_order_relaxed);
  }
  return theLog;
}

int recorded(const Log& log) {
  return log.starts < static_cast<std::uint64_t>(kMaxStarts)
             ? static_cast<int>(log.starts)
             : kMaxStarts;
}

bool inOwnCode() { return ownDepth > 0; }

OwnCode::OwnCode() { ++ownDepth; }

OwnCode::~OwnCode() { --ownDepth; }

void joinLeftovers() {
  const OwnCode own;
  for (int i = 0; i < recordedNow(); ++i) {
    if (claim(i)) {
      open(i, true);
      realJoin(records.start[i].handle.load(kRelaxed), nullptr);
    }
  }
}

int running() {
  int count = 0;
  for (const Slot& s : slot) {
    count += s.running.load(std::memory_order_acquire) ? 1 : 0;
  }
  return count;
}

void settle() {
  char path[48];
  const std::int64_t until = nowNs() + std::int64_t{200} * 1000000;
  for (const Slot& s : slot) {
    const long tid = s.tid.load(std::memory_order_relaxed);
    if (tid <= 0 || s.running.load(std::memory_order_acquire)) {
      continue;
    }
    std::snprintf(path, sizeof path, "/proc/self/task/%ld", tid);
    while (access(path, F_OK) == 0 && nowNs() < until) {
      nap();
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

int reportLeaks() {
#if defined(SEAM_LEAK_CHECK)
  // LeakSanitizer stops every thread of the process with ptrace to look, and
  // a thread that is still on its way out after its join can hold it up:
  // wait, a moment at most, until only the calling thread is left.
  for (int i = 0; i < 200 && tasks() > 1; ++i) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return __lsan_do_recoverable_leak_check() != 0 ? 1 : 0;
#else
  return -1;
#endif
}

}  // namespace seam
