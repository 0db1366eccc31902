#include "call_ending.h"

#include <sys/wait.h>

namespace judge {

namespace {

// Whether a reply came whole, from this runner, for this request.
bool wellFormed(const Exchange& x) {
  // A call refused before the first request (in a static constructor) has
  // no sequence number yet: the claim can only hurt the routine.
  const bool early =
      x.reply.seq == 0 && x.reply.outcome == protocol::Outcome::kRefused;
  return x.have == sizeof x.reply && x.reply.magic == protocol::kReplyMagic &&
         (x.reply.seq == x.seq || early);
}

// Whether the runner sent a reply at all, whole or not.
bool replied(const Exchange& x) {
  return x.waited == Waited::kWhole || x.waited == Waited::kPollFailed;
}

// The ending that a well-formed reply names.
Ended endedBy(protocol::Outcome outcome) {
  switch (outcome) {
    case protocol::Outcome::kReturned:
      return Ended::kReturned;
    case protocol::Outcome::kWroteValues:
      return Ended::kWroteValues;
    case protocol::Outcome::kReadPast:
      return Ended::kReadPast;
    case protocol::Outcome::kRunaway:
      return Ended::kRunaway;
    case protocol::Outcome::kSignal:
      return Ended::kSignal;
    case protocol::Outcome::kRefused:
      return Ended::kRefused;
    case protocol::Outcome::kThreadsBefore:
      return Ended::kThreadsBefore;
    case protocol::Outcome::kThreadsUnseen:
      return Ended::kThreadsUnseen;
    case protocol::Outcome::kOwnFault:
      return Ended::kOwnFault;
    default:
      return Ended::kGarbled;
  }
}

// A runner that ended without a reply: how its process ended.
Call byWaitStatus(int status) {
  Call c{};
  if (WIFSIGNALED(status)) {
    c.ended = Ended::kSignal;
    c.signal = WTERMSIG(status);
  } else {
    c.ended = Ended::kExited;
    c.status = WEXITSTATUS(status);
  }
  return c;
}

}  // namespace

After runnerAfter(const Exchange& x) {
  if (x.waited == Waited::kTimedOut) {
    return After::kStopped;
  }
  if (!replied(x)) {
    return After::kEnding;
  }
  if (!wellFormed(x)) {
    return After::kStopped;
  }
  if (x.reply.outcome != protocol::Outcome::kReturned) {
    return After::kEnding;
  }
  // Threads that the routine left running would pile up from call to call;
  // the next call gets a fresh runner instead.
  return x.reply.liveThreads > x.reply.unjoined ? After::kStopped
                                                : After::kStays;
}

Call classify(const Exchange& x) {
  if (x.waited == Waited::kTimedOut) {
    Call c{};
    c.ended = Ended::kHung;
    return c;
  }
  if (!replied(x)) {
    return byWaitStatus(x.waitStatus);
  }
  Call c{};
  c.reply = x.reply;
  if (!wellFormed(x)) {
    c.ended = Ended::kGarbled;
    return c;
  }
  c.ended = endedBy(x.reply.outcome);
  c.signal = c.ended == Ended::kSignal || c.ended == Ended::kOwnFault
                 ? x.reply.signal
                 : 0;
  // A runner that named its own ending still ended; how is kept too.
  if (c.ended != Ended::kReturned && !WIFSIGNALED(x.waitStatus)) {
    c.status = WEXITSTATUS(x.waitStatus);
  }
  return c;
}

}  // namespace judge
