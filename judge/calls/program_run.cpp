#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "child_process.h"
#include "clock.h"
#include "pipe_io.h"
#include "runner_process.h"

namespace judge {

namespace {

// Reads the program's output (out and err) until both close or d passes,
// sampling its threads in w meanwhile; whether they closed.
bool readWatched(int out, int err, const Deadline& d, Watch& w,
                 ProgramRun& run) {
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    if (msLeft(d) <= 0) {
      return false;
    }
    pollfd p[2] = {{outOpen ? out : -1, POLLIN, 0},
                   {errOpen ? err : -1, POLLIN, 0}};
    if (poll(p, 2, 3) < 0 && errno != EINTR) {
      return false;
    }
    watchSample(w);
    if (outOpen && p[0].revents != 0) {
      outOpen = readSome(out, run.out);
    }
    if (errOpen && p[1].revents != 0) {
      errOpen = readSome(err, run.err);
    }
  }
  return true;
}

// The course program's output (out and err, closed after) until it closes
// or d passes, then its end; what it left running is killed, its folder
// removed.
void collect(Child& child, int out, int err, const Deadline& d, Watch& w,
             ProgramRun& run) {
  run.timedOut = !readWatched(out, err, d, w, run);
  if (run.timedOut) {
    killGroup(child.pid);
  }
  close(out);
  close(err);
  const int status = reapWithin(child.pid, run.timedOut ? 5000 : d.limitMs);
  run.ms = msSince(d.start);
  endChild(child.pid, child.folder);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& prefix,
                      const std::string& program, double limitMs) {
  ProgramRun run{};
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return run;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  ChildStart s;
  s.command = prefix;
  s.command.push_back(absolutePath(program));
  s.besideOf = s.command.back();
  s.fds[1] = out[1];
  s.fds[2] = err[1];
  // A runner's pipes, where nothing comes: the program's descriptors are
  // a runner's, so that a routine cannot tell by them where it is judged.
  Runner alike;
  ChildStart fds;
  if (!runnerPipes(alike, fds)) {
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    return run;
  }
  for (int fd = 3; fd <= protocol::kReportFd; ++fd) {
    s.fds[fd] = fds.fds[fd];
  }
  close(fds.fds[1]);
  close(fds.fds[2]);
  const Deadline d = deadlineIn(limitMs);
  Child child = startChild(s);
  for (int fd = 1; fd <= protocol::kReportFd; ++fd) {
    close(s.fds[fd]);
  }
  run.started = child.pid >= 0;
  if (run.started) {
    Watch w;
    watchBegin(w, child.pid, s.command.back());
    collect(child, out[0], err[0], d, w, run);
    run.threads = programThreads(w);
  } else {
    close(out[0]);
    close(err[0]);
  }
  closeRunnerPipes(alike);
  return run;
}

}  // namespace judge
