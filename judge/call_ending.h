// How a call of buscar ended, decided from what the judge saw of it alone:
// whether the request went out, how the wait for the reply ended, the
// bytes of the reply that came, and the runner's wait status. No process
// is touched here; callBuscar gathers what is seen and acts on the answer.
#ifndef JUDGE_CALL_ENDING_H
#define JUDGE_CALL_ENDING_H

#include <cstddef>
#include <cstdint>

#include "protocol.h"
#include "runner_process.h"

namespace judge {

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
