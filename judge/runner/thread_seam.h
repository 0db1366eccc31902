// A link seam around pthread_create, pthread_detach and every join (ld
// --wrap) that sees every thread a routine starts and joins, without knowing
// the routine's own records: the order of starts and joins, what each worker
// was handed, a chosen start made to fail or its body left out, and, on
// request, every worker held back until the routine joins it, or let go in
// an order of the seam's own, one or two at a time. It holds under
// any use: the first kMaxStarts starts of a call are recorded, later ones are
// refused with EAGAIN and only counted, and no counter can overflow; any thread
// may start and join threads, at once with others. It puts no happens-before
// between the workers: each one writes only its own slot, the paces that
// order them in time read the others' slots relaxed, and the records shared
// by their starts and joins are relaxed atomics, so that a race between two
// workers stays a race for ThreadSanitizer, and the seam's own is none.
#ifndef JUDGE_THREAD_SEAM_H
#define JUDGE_THREAD_SEAM_H

#include <pthread.h>

#include <cstdint>

namespace seam {

constexpr int kMaxStarts = 64;

// A worker held, or a start waiting for its worker's end, is let go when the
// routine has neither started nor joined a thread for this long: the routine
// is then waiting for its workers some other way (a barrier, a count of
// finished workers), which no pace may turn into a deadlock.
constexpr int kStallMs = 300;

// In the together pace, started workers wait for the eighth start, or for
// this long without a start or a join.
constexpr int kTogetherMs = 100;

// In the paired pace, how long start 0 waits for start 1 to come to their
// moment before it goes alone: the second may not be running
// at all (more workers than processors, a machine under load).
constexpr int kPairWaitUs = 5000;

struct Options {
  int failAt = -1;        // 0-based start that fails with EAGAIN; -1: none
  bool failAll = false;   // every start fails with EAGAIN
  int skipAt = -1;        // 0-based start that succeeds but whose body never
                          // runs: its thread returns its argument untouched
                          // (but see onSkipStall)
  bool hold = false;      // run each worker only once the routine joins it, so
                          // that an answer read before the join is always unset
  bool ahead = false;     // run each worker to its end before its start
                          // returns, so that such an answer is always set
  bool together = false;  // let every worker go at once, when the eighth
                          // start has returned, so that none has ended
                          // before another begins
  bool reversed = false;  // once the eighth start has returned, let the
                          // workers go one at a time, the last started
                          // first, each once every later one has ended
  bool paired = false;    // once the eighth start has returned, let every
                          // start but 0 and 1 go at once, and 0 and 1 at
                          // one moment once those have ended, so that the
                          // two end at once, each on a processor of its own
  std::int32_t lagNs = 0;       // paired: how long start 0 waits after their
                                // moment; start 1, when negative
  std::uint64_t runawayAt = 0;  // starts at which onRunaway is called; 0:
                                // never
  void (*onRunaway)(std::uint64_t starts) = nullptr;  // must not return
  // Called with the system call that a start's attribute would make and the
  // runner refuses (see start_attr.h); must not return. Without it, such a
  // start fails with EPERM.
  void (*onRefused)(long syscall) = nullptr;
  // Called once, in the thread of start skipAt, when the routine waits for
  // that worker other than by joining it (its workers meet at a barrier, or
  // buscar counts those that ended): the body then runs after all, once
  // this has taken the solution out of the values, so that the body finds
  // none and the call returns as if the body had been left out. Without
  // it, the body is left out whatever the routine waits for.
  void (*onSkipStall)() = nullptr;
};

// One start that the routine asked for.
struct Start {
  void* arg;           // the argument handed to the worker
  bool started;        // false when the start failed
  pthread_t handle;    // valid only when started
  int joins;           // joins that joined this thread: 0 or 1
  bool detached;       // started detached, or detached later: no join joins it
  std::int64_t ended;  // steady-clock ns just after the routine's body
                       // returned, after whatever it folded; 0: never ran
};

struct Log {
  std::uint64_t starts;  // pthread_create calls seen, saturating
  int joins;             // joins that joined a started, unjoined thread
  int strayJoins;        // joins of a thread never started, or already joined,
                         // saturating
  int startsBeforeFirstJoin;  // -1 while nothing has been joined; at most
                              // kMaxStarts
  int firstJoined;            // start index of the first join to begin; -1
                              // while nothing has been joined
  int order[kMaxStarts];      // start index of each join, in the order in
                              // which the joins returned
  int unpaced;   // workers let go before their join (hold), or starts that
                 // returned before their worker's end (ahead), because the
                 // routine stalled: kStallMs without a start or a join
  int pairsMet;  // paired: 1 when starts 0 and 1 went in a round that both
                 // reached on time, each on a processor of its own; else 0
  Start start[kMaxStarts];
};

// The recorded starts: starts, but at most kMaxStarts.
int recorded(const Log& log);

// Forgets what was seen and applies options to the starts that follow.
void reset(const Options& options = Options{});

// What the call did. Called once buscar has returned, it also ends the call
// for the hold pace: from then on a worker still held is let go only by
// joinLeftovers, never into a routine's frame that is gone.
const Log& log();

// The threads that the seam ever started whose trampoline has not returned:
// the routine's threads alive, whatever the kernel lists beside them.
int running();

// Waits, a moment at most, until every thread that the seam started and
// whose trampoline has returned has left /proc: a thread that has ended
// may linger there for a moment after its join.
void settle();

// Starts and joins one thread of the seam's own, seen in no log, so that a
// runtime that starts threads of its own at a process's first thread start
// (ThreadSanitizer's background thread) has done so before any call is
// counted. Returns that thread's kernel id, which may linger in /proc for a
// moment after the join; -1 when it could not be started.
long warmUp();

// After a routine left workers unjoined: joins them, so that the test process
// is left with no thread of the routine's. A worker still held ends without
// running the routine's body, whose records may be gone by now.
void joinLeftovers();

// Whether the calling thread is in the seam's own code, or in the runner's
// (see OwnCode), and not in the routine's: a fault there is the judge's. The
// routine can reach the mark, as it can reach all of its process's memory:
// a fault that it dresses as the judge's ends its judging in an error, never
// in a pass.
bool inOwnCode();

// Marks the calling thread as in the judge's own code while it lives;
// nested marks count as one.
struct OwnCode {
  OwnCode();
  ~OwnCode();
  OwnCode(const OwnCode&) = delete;
  OwnCode& operator=(const OwnCode&) = delete;
};

// In a runner built under AddressSanitizer: reports where the sanitizers
// report the memory allocated since the process began that nothing points
// to any more, as LeakSanitizer does at exit, and returns 1 when there was
// any, 0 when there was none. Elsewhere: does nothing and returns -1.
int reportLeaks();

}  // namespace seam

#endif
