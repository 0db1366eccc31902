// The judge's side of a runner: starts it (through the sandbox's command
// prefix, if any) with the request and reply pipes on its fds 3 and 4, the
// pipe for its sanitizers' reports on fd 5, and its standard output and
// error on pipes of their own (on terminals of their own, for a runner that
// asks: see terminal.h), makes one call of
// buscar at a time under a time limit, and tells what came back. The clock
// of a call is the judge's own, taken around the exchange.
//
// Every process started here is a child as child_process.h starts them:
// in a process group of its own, in a fresh folder of its own (its working
// folder and TMPDIR, removed once it has ended), and killed when the judge
// ends or is stopped. Processes that it leaves behind (in another group or
// session) come to the judge, which must be a child subreaper (see
// adoptOrphans), and are killed whenever a runner is stopped.
#ifndef JUDGE_RUNNER_PROCESS_H
#define JUDGE_RUNNER_PROCESS_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "call_ending.h"
#include "protocol.h"

namespace judge {

struct ChildStart;

struct Runner {
  std::vector<std::string> command;  // prefix, program
  std::vector<std::string> env;      // extra "NAME=value" for the child
  pid_t pid = -1;                    // -1 while not running
  int requests = -1;                 // our end of the request pipe
  int replies = -1;                  // our end of the reply pipe
  int out = -1;                      // the child's standard output
  int err = -1;                      // the child's standard error
  int log = -1;                      // the sanitizers' reports (its fd 5)
  std::uint32_t seq = 0;             // of the last request
  bool fixedLayout = false;          // started without address
                                     // randomisation (the sanitized ones)
  int probed = 0;                    // 0: not yet; 1: came up; -1: did not
  std::string probe;                 // what a failed probe wrote
  std::string work;                  // the running one's own folder
  bool terminal = false;             // its standard output and error are
                                     // terminals of their own, not pipes
  pid_t inner = -1;                  // the runner's own process, behind the
                                     // sandbox's chain; -1 while unknown
};

// Makes the judge the reaper of the processes that its children leave
// behind, and the one process that can kill them. Call once, first thing.
// False where the system does not let it (an emulator, say).
bool adoptOrphans();

// A runner for program, not yet started; prefix is put before it. A runner
// built under a sanitizer (a program named runner_*) is started without
// address randomisation, as its runtime needs on some machines. The first
// start of each runner is a probe (protocol::kProbe), which tells a runtime
// that cannot start from a routine that fails.
Runner makeRunner(const std::vector<std::string>& prefix,
                  const std::string& program,
                  const std::vector<std::string>& env);

// One call of buscar, as the judge asks for it.
struct CallRequest {
  std::vector<std::int32_t> values;  // what buscar gets (64 at most reach it)
  int failAt = -1;                   // the thread start that fails; -1: none
  bool failAll = false;              // every thread start fails
  protocol::Pace pace = protocol::kFree;  // how the workers are paced
  double limitMs = 0;                     // the most that the exchange may take
  bool countThreads = false;              // make the reply's liveThreads exact
  std::optional<std::int32_t> n;          // the n that buscar gets in place of
                                  // values.size(); values must then hold
                                  // min(n, 64) values, or none for n < 0
  int skipAt = -1;         // the start whose thread never runs its
                           // body; -1: none
  bool observe = false;    // watch the runner's processor time
                           // during the call (Call::observed)
  std::int32_t lagNs = 0;  // protocol::kPaired: how long the first of each
                           // pair waits (the second, when negative)
};

// Makes the call q of buscar. Starts the runner when it is not running;
// after any ending but kReturned, or a call that left threads running, the
// runner is gone, and the next call starts a fresh one. Before the request
// goes out, the judge lists the runner's threads itself: with any besides
// the runner's own and its runtime's, the call is not made (kThreadsBefore).
// After a call with countThreads, Call::outlived holds the threads that the
// call started and that outlived it, as the judge lists them. A list that
// cannot be read ends the call as kThreadsUnseen.
Call callBuscar(Runner& r, const CallRequest& q);

// Ends the runner and every process of its group.
void stop(Runner& r);

// The ends of a runner's five pipes: ours in r (their readers
// non-blocking), the child's in s.fds at 1 to protocol::kReportFd, its
// standard output and error on terminals when r says so. False, with none
// left open, when one cannot be made.
bool runnerPipes(Runner& r, ChildStart& s);

// Closes the ends of r's pipes that are ours, those still open.
void closeRunnerPipes(Runner& r);

}  // namespace judge

#endif
