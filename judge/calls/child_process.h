// The judge's children: the one way that a process of the judge's is
// started, timed, read, killed and reaped, so that none outlives it.
//
// Every child runs in a process group of its own, its standard input on
// /dev/null, and is killed (SIGKILL) when the judge ends. The kernel sends
// PR_SET_PDEATHSIG when the *thread* that forked the child ends, not the
// process, so children are started from the process's main thread alone,
// whose end is the process's. The children started here and not yet reaped
// are kept in a fixed table that a signal handler may read, so that SIGHUP,
// SIGINT and SIGTERM end them all (stopChildrenOnSignals); processes that they
// leave behind in other groups or sessions come to the judge when it is a
// child subreaper (becomeSubreaper), and are killed by killOrphans and by
// that handler alike.
#ifndef JUDGE_CHILD_PROCESS_H
#define JUDGE_CHILD_PROCESS_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "clock.h"

namespace judge {

// The most of a child's output that is kept; the rest is read and dropped,
// so that a chatty child cannot block on a full pipe or flood the judge.
constexpr std::size_t kKeepOutput = std::size_t{64} * 1024;

// The fds 0 .. kChildFds - 1 that a child may be handed.
constexpr int kChildFds = 8;

// How a child is started.
struct ChildStart {
  std::vector<std::string> command;  // program, arguments; a program that
                                     // names no folder is looked up on PATH
  std::vector<std::string> env;      // "NAME=value" put before the judge's own
                                     // environment, so that they win
  int fds[kChildFds] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // fds[k]: the judge's fd that becomes the child's fd k; -1 leaves fd k as
  // exec leaves the judge's, but fd 0, which is then /dev/null
  std::string besideOf;      // non-empty: the child runs in a fresh folder of
                             // its own (its working folder and TMPDIR) made in
                             // the folder of this path
  bool fixedLayout = false;  // without address randomisation
};

// A child that startChild started.
struct Child {
  pid_t pid = -1;      // its process, and its group's id; -1: none
  std::string folder;  // its own folder; empty: none
};

// A time limit, on the judge's clock.
struct Deadline {
  Clock::time_point start;  // when it was set
  double limitMs;           // how long from start
};

// The deadline limitMs from now.
Deadline deadlineIn(double limitMs);

// Milliseconds left until d; 0 or less once it has passed.
double msLeft(const Deadline& d);

// Starts s.command as ChildStart describes; pid -1 when it cannot be
// started, or when called from any thread but the main one (its children
// would die with that thread).
Child startChild(const ChildStart& s);

// Forks the judge into a copy of itself that goes on from this call, in a
// process group of its own: 0 in the copy, its id here, -1 when it cannot,
// or when called from any thread but the main one. The copy dies with this
// thread, and is ended as every other child is (endChild, reapWithin, and
// on SIGHUP, SIGINT and SIGTERM), the children it starts with it. It must
// end with _exit, so that nothing of the judge's is flushed or run twice.
pid_t forkJudge();

// Reads what non-blocking fd holds now (one read) into to, up to
// kKeepOutput in all; false at end of file (a terminal's master gives EIO
// then).
bool readSome(int fd, std::string& to);

// Reads all that non-blocking fd holds right now into to.
void readAvailable(int fd, std::string& to);

// Reads out and err into toOut and toErr until both are closed; false when
// d passed first.
bool readUntilClosed(int out, int err, std::string& toOut, std::string& toErr,
                     const Deadline& d);

// The same with a third fd, log, read into toLog until it is closed too.
bool readUntilClosed(int out, int err, int log, std::string& toOut,
                     std::string& toErr, std::string& toLog, const Deadline& d);

// Kills pid's process group, and pid itself should it have left the group.
void killGroup(pid_t pid);

// Waits at most ms for the child pid to end, killing its group when it does
// not; then kills what is left of its group. Returns the wait status; pid
// is -1 after.
int reapWithin(pid_t& pid, double ms);

// Ends the child pid (when not -1) and its group, kills the orphans, and
// removes folder and all in it. pid is -1 and folder empty after.
void endChild(pid_t& pid, std::string& folder);

// Kills and reaps every child of the judge's that was not started here.
// Only a subreaper gets such children; otherwise there are none to find.
void killOrphans();

// Makes the judge the reaper of the processes that its children leave
// behind, and the one process that can kill them. Call once, first thing.
// False where the system does not let it (an emulator, say).
bool becomeSubreaper();

// From now on SIGHUP (a closed terminal), SIGINT and SIGTERM kill every child
// (their groups, and every orphan) and end the judge with status 128 + the
// signal. A signal that the judge was started ignoring stays ignored. Call
// once, before any thread.
void stopChildrenOnSignals();

// path from the root, taken from the judge's working folder.
std::string absolutePath(const std::string& path);

}  // namespace judge

#endif
