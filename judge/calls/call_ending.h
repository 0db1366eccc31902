// How a call of buscar ended (Ended, and the Call record that tells it),
// decided from what the judge saw of it alone: whether the request went
// out, how the wait for the reply ended, the bytes of the reply that came,
// and the runner's wait status. No process
// is touched here; callBuscar gathers what is seen and acts on the answer.
#ifndef JUDGE_CALL_ENDING_H
#define JUDGE_CALL_ENDING_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "observe.h"
#include "protocol.h"

namespace judge {

// How a call ended.
enum class Ended {
  kReturned,       // buscar returned; the reply holds its answer
  kWroteValues,    // it wrote into its read-only values
  kReadPast,       // it read past a[n - 1]
  kSignal,         // a fatal signal killed the runner; signal names it
  kExited,         // the runner's process ended during the call; status
  kHung,           // no reply within the time limit; the runner was killed
  kGarbled,        // the reply was not one the runner writes
  kRunaway,        // buscar asked for thread starts without end
  kRefused,        // it made a system call that the runner refuses; the
                   // reply's syscall names it (seq 0: before the first call)
  kThreadsBefore,  // buscar was not called: threads of the routine's were
                   // alive before the call
  kThreadsUnseen,  // the runner could not list its threads, before the call
                   // (buscar was then not called) or right after it; the
                   // reply's signal holds the errno, its syscall is 1 after
  kOwnFault,       // a fatal signal in the judge's own code in the runner
                   // (signal names it): the judge's error, not the routine's
  kNoRuntime,      // the runner's probe failed: its sanitizer's runtime (or
                   // its confinement) cannot start on this machine; probe
                   // holds what it said
  kNoStart,        // the runner could not be started at all
};

struct Call {
  Ended ended;
  protocol::Reply reply;  // valid for kReturned
  int signal;             // for kSignal
  int status;             // for kExited: the exit status
  double ms;              // wall-clock time of the exchange
  std::string out;        // what the runner wrote on standard output
  std::string err;        // ... and on standard error, during the call
  std::string log;        // the sanitizers' reports, on the judge's own
                          // pipe (protocol::kReportFd), during the call
  Observed observed;      // what the kernel showed of the runner during
                          // the call, when it was watched
  std::string probe;      // for kNoRuntime: what the probe wrote
  bool early = false;     // the runner ended before buscar was first
                          // called: it never said it was up, so the
                          // routine's code ran only in its constructors
  bool terminal = false;  // out and err came from terminals, not pipes
  int outlived = 0;       // threads that the call started still alive after
                          // it and a moment more, as the judge itself
                          // listed them (for a call with countThreads)
  bool unseenByJudge = false;  // kThreadsUnseen: the judge's own list of the
                               // runner's threads failed, not the runner's
};

// How the judge's wait for a reply ended.
enum class Waited {
  kWhole,       // a whole reply came
  kClosed,      // the reply pipe closed (or failed) first, maybe midway
  kTimedOut,    // the call's time limit passed first
  kPollFailed,  // the wait itself failed
  kUnsent,      // the request could not be written: the runner was gone
};

// What the judge saw of one call.
struct Exchange {
  Waited waited;
  protocol::Reply reply;  // what came of the reply; zeros past have
  std::size_t have;       // bytes of it that came
  std::uint32_t seq;      // the request's
  int waitStatus;         // the runner's, once reaped (for kEnding below)
};

// What becomes of the runner once the wait is over.
enum class After {
  kStays,    // it waits for the next call
  kStopped,  // it is killed at once
  kEnding,   // it is on its way out: its last words are read and it is
             // reaped, and then its wait status is known
};

// What becomes of the runner after the call x (x.waitStatus unused).
After runnerAfter(const Exchange& x);

// How the call x ended: the Call's ended, reply, signal and status; the
// rest is left empty. x.waitStatus counts only where runnerAfter(x) is
// kEnding.
Call classify(const Exchange& x);

}  // namespace judge

#endif
