#include "runner_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "pipe_io.h"

namespace judge {

namespace {

// The most of a child's output that is kept; the rest is read and dropped,
// so that a chatty routine cannot block on a full pipe or flood the judge.
constexpr std::size_t kKeep = std::size_t{64} * 1024;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

void closeFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (std::string& s : strings) {
    p.push_back(s.data());
  }
  p.push_back(nullptr);
  return p;
}

// Starts command in a process group of its own. fds maps each child fd
// (index) to the judge's fd that it gets, -1 for none; fd 0 is /dev/null.
pid_t spawn(std::vector<std::string> command, std::vector<std::string> env,
            const std::vector<int>& fds) {
  for (char** e = environ; *e != nullptr; ++e) {
    env.emplace_back(*e);
  }
  std::vector<char*> argv = pointers(command);
  std::vector<char*> envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (std::size_t fd = 1; fd < fds.size(); ++fd) {
    if (fds[fd] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, fds[fd], static_cast<int>(fd));
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(),
                              envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

// Reads what fd has now into to (up to kKeep); false at end of file.
bool drain(int fd, std::string& to) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    return false;
  }
  const std::size_t room = to.size() < kKeep ? kKeep - to.size() : 0;
  to.append(buffer, static_cast<std::size_t>(got) < room
                        ? static_cast<std::size_t>(got)
                        : room);
  return true;
}

// Reads all that a non-blocking fd holds right now.
void drainNow(int fd, std::string& to) {
  for (int i = 0; i < 1024; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !drain(fd, to)) {
      return;
    }
  }
}

// Kills pid's process group, and pid itself should it have left the group.
void killGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Reads out and err into their strings until both are closed; false when
// limitMs since start passed first.
bool drainUntilClosed(int out, int err, std::string& toOut, std::string& toErr,
                      Clock::time_point start, double limitMs) {
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    if (msSince(start) >= limitMs) {
      return false;
    }
    pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(p, 2, 100) < 0 && errno != EINTR) {
      break;
    }
    if (outOpen && p[0].revents != 0) {
      outOpen = drain(out, toOut);
    }
    if (errOpen && p[1].revents != 0) {
      errOpen = drain(err, toErr);
    }
  }
  return true;
}

// Waits for pid to end, at most ms; kills its group if it does not. Returns
// the wait status.
int reap(pid_t pid, double ms) {
  const auto start = Clock::now();
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      return status;
    }
    if (msSince(start) > ms) {
      killGroup(pid);
      waitpid(pid, &status, 0);
      return status;
    }
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
}

bool start(Runner& r) {
  int requests[2];
  int replies[2];
  int out[2];
  int err[2];
  if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0 ||
      pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return false;
  }
  r.pid =
      spawn(r.command, r.env, {-1, out[1], err[1], requests[0], replies[1]});
  close(requests[0]);
  close(replies[1]);
  close(out[1]);
  close(err[1]);
  r.requests = requests[1];
  r.replies = replies[0];
  r.out = out[0];
  r.err = err[0];
  for (int fd : {r.replies, r.out, r.err}) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  if (r.pid < 0) {
    stop(r);
    return false;
  }
  return true;
}

// After the runner's reply pipe closed: its way out, once it has ended.
void ending(Runner& r, Call& c) {
  // Its last words (a sanitizer's report, say) may still be in the pipes.
  drainUntilClosed(r.out, r.err, c.out, c.err, Clock::now(), 5000);
  const int status = reap(r.pid, 5000);
  r.pid = -1;
  stop(r);
  if (WIFSIGNALED(status)) {
    c.ended = Ended::kSignal;
    c.signal = WTERMSIG(status);
  } else {
    c.ended = Ended::kExited;
    c.status = WEXITSTATUS(status);
  }
}

}  // namespace

Runner makeRunner(const std::vector<std::string>& prefix,
                  const std::string& program,
                  const std::vector<std::string>& env) {
  Runner r;
  r.command = prefix;
  r.command.push_back(program);
  r.env = env;
  return r;
}

void stop(Runner& r) {
  if (r.pid > 0) {
    killGroup(r.pid);
    int status = 0;
    waitpid(r.pid, &status, 0);
    r.pid = -1;
  }
  closeFd(r.requests);
  closeFd(r.replies);
  closeFd(r.out);
  closeFd(r.err);
}

Call callBuscar(Runner& r, const std::vector<std::int32_t>& values, int failAt,
                bool failAll, protocol::Pace pace, double limitMs,
                bool countThreads, std::optional<std::int32_t> n, int skipAt) {
  Call c{};
  if (r.pid < 0 && !start(r)) {
    c.ended = Ended::kNoStart;
    return c;
  }
  protocol::Request q{};
  q.magic = protocol::kRequestMagic;
  q.seq = ++r.seq;
  q.n = n.value_or(static_cast<std::int32_t>(values.size()));
  q.skipBody = static_cast<std::uint8_t>(skipAt + 1);
  q.failAt = failAt;
  q.failAll = failAll ? 1 : 0;
  q.pace = pace;
  q.countThreads = countThreads ? 1 : 0;
  for (std::size_t k = 0; k < values.size() && k < protocol::kMaxValues; ++k) {
    q.values[k] = values[k];
  }
  protocol::Reply reply{};
  auto* into = reinterpret_cast<char*>(&reply);
  std::size_t have = 0;
  const auto startTime = Clock::now();
  if (!writeWhole(r.requests, &q, sizeof q)) {
    ending(r, c);
    c.ms = msSince(startTime);
    return c;
  }
  for (;;) {
    const double left = limitMs - msSince(startTime);
    if (left <= 0) {
      c.ended = Ended::kHung;
      c.ms = msSince(startTime);
      stop(r);
      return c;
    }
    pollfd p[3] = {
        {r.replies, POLLIN, 0}, {r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
    const int timeout = left > 100 ? 100 : static_cast<int>(left) + 1;
    if (poll(p, 3, timeout) < 0 && errno != EINTR) {
      break;
    }
    if (p[1].revents != 0) {
      drain(r.out, c.out);
    }
    if (p[2].revents != 0) {
      drain(r.err, c.err);
    }
    if (p[0].revents == 0) {
      continue;
    }
    const ssize_t got = read(r.replies, into + have, sizeof reply - have);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      c.ms = msSince(startTime);
      ending(r, c);
      return c;
    }
    have += static_cast<std::size_t>(got);
    if (have == sizeof reply) {
      break;
    }
  }
  c.ms = msSince(startTime);
  // What was written before the reply is in the pipes by now.
  drainNow(r.out, c.out);
  drainNow(r.err, c.err);
  c.reply = reply;
  if (have != sizeof reply || reply.magic != protocol::kReplyMagic ||
      reply.seq != q.seq) {
    c.ended = Ended::kGarbled;
    stop(r);
    return c;
  }
  switch (reply.outcome) {
    case protocol::Outcome::kReturned:
      c.ended = Ended::kReturned;
      // Threads that the routine left running would pile up from call to
      // call; the next call gets a fresh runner instead.
      if (reply.liveThreads > reply.unjoined) {
        stop(r);
      }
      return c;
    case protocol::Outcome::kWroteValues:
      c.ended = Ended::kWroteValues;
      break;
    case protocol::Outcome::kReadPast:
      c.ended = Ended::kReadPast;
      break;
    case protocol::Outcome::kRunaway:
      c.ended = Ended::kRunaway;
      break;
    case protocol::Outcome::kSignal:
      c.ended = Ended::kSignal;
      c.signal = reply.signal;
      break;
    default:
      c.ended = Ended::kGarbled;
      break;
  }
  // The runner is on its way out; collect its last words.
  const Ended why = c.ended;
  const int signal = c.signal;
  ending(r, c);
  c.ended = why;
  c.signal = signal;
  return c;
}

ProgramRun runProgram(const std::vector<std::string>& prefix,
                      const std::string& program, double limitMs) {
  ProgramRun run{};
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return run;
  }
  std::vector<std::string> command = prefix;
  command.push_back(program);
  const auto startTime = Clock::now();
  const pid_t pid = spawn(command, {}, {-1, out[1], err[1]});
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return run;
  }
  run.started = true;
  if (!drainUntilClosed(out[0], err[0], run.out, run.err, startTime, limitMs)) {
    run.timedOut = true;
    killGroup(pid);
  }
  close(out[0]);
  close(err[0]);
  const int status = reap(pid, run.timedOut ? 5000 : limitMs);
  run.ms = msSince(startTime);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace judge
