#include "runner_process.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "pipe_io.h"
#include "proc_tree.h"

namespace judge {

namespace {

// The most of a child's output that is kept; the rest is read and dropped,
// so that a chatty routine cannot block on a full pipe or flood the judge.
constexpr std::size_t kKeep = std::size_t{64} * 1024;

// A judge built under a sanitizer comes with runners that all are.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAllSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAllSanitized = true;
#else
constexpr bool kAllSanitized = false;
#endif
#else
constexpr bool kAllSanitized = false;
#endif

// How long a runner may take to come up before any request: a sanitizer's
// runtime that cannot map its memory may also never come up at all.
constexpr double kProbeLimitMs = 10000;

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

// The processes started here and not yet reaped: any other child of the
// judge's is an orphan that a routine left behind.
constexpr int kMaxLive = 64;
pid_t live[kMaxLive];
int liveCount = 0;

void remember(pid_t pid) {
  if (pid > 0 && liveCount < kMaxLive) {
    live[liveCount++] = pid;
  }
}

void forget(pid_t pid) {
  for (int i = 0; i < liveCount; ++i) {
    if (live[i] == pid) {
      live[i] = live[--liveCount];
      return;
    }
  }
}

bool isLive(pid_t pid) {
  for (int i = 0; i < liveCount; ++i) {
    if (live[i] == pid) {
      return true;
    }
  }
  return false;
}

// Kills and reaps every child of the judge's that it did not start here.
// Only a subreaper gets such children; otherwise there are none to find.
void killOrphans() {
  forEachChild(getpid(), [](pid_t child) {
    if (!isLive(child)) {
      kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
    }
  });
}

// path from the root: a child starts in a folder of its own, where a path
// relative to the judge's would name nothing.
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') {
    return path;
  }
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) {
    return path;
  }
  std::string full = std::string(here) + "/" + path;
  std::free(here);  // NOLINT(cppcoreguidelines-no-malloc): getcwd's own
  return full;
}

// program's full path: as given when it names a folder, else the first
// executable of that name on PATH.
std::string resolved(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return absolute(program);
  }
  // Read before any thread that could change it.
  const char* path = std::getenv("PATH");  // NOLINT(concurrency-mt-unsafe)
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) {
      to = dirs.size();
    }
    std::string candidate = to > from ? dirs.substr(from, to - from) : ".";
    candidate += '/';
    candidate += program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    from = to + 1;
  }
  return program;
}

// A fresh folder beside program for one process of the routine's, by its
// full path; empty when none can be made there.
std::string freshFolder(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : program.substr(0, slash);
  char* full = realpath(dir.c_str(), nullptr);
  if (full == nullptr) {
    return "";
  }
  std::string name = std::string(full) + "/work.XXXXXX";
  std::free(full);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own
  if (mkdtemp(name.data()) == nullptr) {
    return "";
  }
  return name;
}

int removeEntry(const char* path, const struct stat* /*unused*/, int /*type*/,
                FTW* /*unused*/) {
  static_cast<void>(std::remove(path));
  return 0;  // on with the rest, whatever this one did
}

// Removes folder and all in it, following no link: what the routine left
// there is its own, and may point anywhere.
void removeFolder(std::string& folder) {
  if (!folder.empty()) {
    // The judge's one thread that starts and stops children.
    nftw(folder.c_str(), removeEntry, 16,  // NOLINT(concurrency-mt-unsafe)
         FTW_DEPTH | FTW_PHYS);
    folder.clear();
  }
}

struct Start {
  std::vector<std::string> command;  // prefix, program
  std::vector<std::string> env;      // extra "NAME=value"
  std::vector<int> fds;  // child fd (index) -> judge's fd, -1 for none; fd 0
                         // is /dev/null
  std::string folder;    // its working folder, empty to keep the judge's
  bool fixedLayout;      // without address randomisation
};

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void becomeChild(const Start& s, pid_t parent, const char* path,
                              char* const* argv, char* const* envp) {
  setpgid(0, 0);
  // Dies with the judge's thread that started it; the judge may have died
  // before this took hold.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
    _exit(127);
  }
  if (s.fixedLayout) {
    personality(static_cast<unsigned long>(personality(0xffffffff)) |
                ADDR_NO_RANDOMIZE);
  }
  // Out of the way first, so that no target fd is a source still needed.
  int moved[8];
  const int count = static_cast<int>(s.fds.size() < 8 ? s.fds.size() : 8);
  for (int fd = 1; fd < count; ++fd) {
    moved[fd] = s.fds[fd] >= 0 ? fcntl(s.fds[fd], F_DUPFD_CLOEXEC, 16) : -1;
  }
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, 0) < 0) {
    _exit(127);
  }
  for (int fd = 1; fd < count; ++fd) {
    if (moved[fd] >= 0 && dup2(moved[fd], fd) < 0) {
      _exit(127);
    }
  }
  if (!s.folder.empty() && chdir(s.folder.c_str()) != 0) {
    _exit(127);
  }
  execve(path, argv, envp);
  _exit(127);
}

// Starts s.command as described in Start; -1 when it cannot be started.
pid_t spawn(const Start& s) {
  std::vector<std::string> command = s.command;
  std::vector<std::string> env = s.env;
  if (!s.folder.empty()) {
    env.push_back("TMPDIR=" + s.folder);
  }
  for (char** e = environ; *e != nullptr; ++e) {
    if (s.folder.empty() || std::strncmp(*e, "TMPDIR=", 7) != 0) {
      env.emplace_back(*e);
    }
  }
  const std::string path = resolved(command[0]);
  std::vector<char*> argv = pointers(command);
  std::vector<char*> envp = pointers(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    becomeChild(s, parent, path.c_str(), argv.data(), envp.data());
  }
  if (pid > 0) {
    // Set from both sides, so that a kill of the group right after this
    // return reaches it.
    setpgid(pid, pid);
    remember(pid);
  }
  return pid;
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
      forget(pid);
      return status;
    }
    if (msSince(start) > ms) {
      killGroup(pid);
      waitpid(pid, &status, 0);
      forget(pid);
      return status;
    }
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
}

// The ends of a runner's four pipes: ours in r, the child's in child.
bool pipes(Runner& r, int child[5]) {
  int requests[2];
  int replies[2];
  int out[2];
  int err[2];
  if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0 ||
      pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return false;
  }
  r.requests = requests[1];
  r.replies = replies[0];
  r.out = out[0];
  r.err = err[0];
  child[0] = -1;
  child[1] = out[1];
  child[2] = err[1];
  child[3] = requests[0];
  child[4] = replies[1];
  for (int fd : {r.replies, r.out, r.err}) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

bool launch(Runner& r, std::vector<std::string> command) {
  int child[5];
  if (!pipes(r, child)) {
    return false;
  }
  r.work = freshFolder(r.command.back());
  r.pid = spawn({std::move(command), r.env, std::vector<int>(child, child + 5),
                 r.work, r.fixedLayout});
  for (int fd = 1; fd < 5; ++fd) {
    close(child[fd]);
  }
  if (r.pid < 0) {
    stop(r);
    return false;
  }
  return true;
}

// Starts the runner with nothing but the probe's argument: no code of the
// routine's runs then, so whatever keeps it from saying kReady is the
// machine's doing (a sanitizer's runtime that cannot map its memory, a
// kernel without seccomp), never the routine's.
void probe(Runner& r) {
  std::vector<std::string> command = r.command;
  command.emplace_back(protocol::kProbe);
  if (!launch(r, command)) {
    return;
  }
  close(r.requests);
  r.requests = -1;
  const auto begin = Clock::now();
  protocol::Reply reply{};
  std::string out;
  std::string err;
  drainUntilClosed(r.out, r.err, out, err, begin, kProbeLimitMs);
  const bool said = readWhole(r.replies, &reply, sizeof reply);
  const int status = reap(r.pid, 1000);
  r.pid = -1;
  stop(r);
  const bool up = said && reply.magic == protocol::kReplyMagic &&
                  reply.outcome == protocol::Outcome::kReady &&
                  WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.probed = up ? 1 : -1;
  r.probe = out + err;
}

bool start(Runner& r) {
  if (r.probed == 0) {
    probe(r);
  }
  return r.probed > 0 && launch(r, r.command);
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
  r.command.push_back(absolute(program));
  r.env = env;
  const std::size_t slash = program.rfind('/');
  const std::string name =
      slash == std::string::npos ? program : program.substr(slash + 1);
  r.fixedLayout = kAllSanitized || name.rfind("runner_", 0) == 0;
  return r;
}

bool adoptOrphans() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

void stop(Runner& r) {
  if (r.pid > 0) {
    killGroup(r.pid);
    int status = 0;
    waitpid(r.pid, &status, 0);
    forget(r.pid);
    r.pid = -1;
  }
  closeFd(r.requests);
  closeFd(r.replies);
  closeFd(r.out);
  closeFd(r.err);
  killOrphans();
  removeFolder(r.work);
}

Call callBuscar(Runner& r, const CallRequest& ask) {
  const std::vector<std::int32_t>& values = ask.values;
  Call c{};
  if (r.pid < 0 && !start(r)) {
    c.ended = r.probed < 0 ? Ended::kNoRuntime : Ended::kNoStart;
    c.probe = r.probe;
    return c;
  }
  protocol::Request q{};
  q.magic = protocol::kRequestMagic;
  q.seq = ++r.seq;
  q.n = ask.n.value_or(static_cast<std::int32_t>(values.size()));
  q.skipBody = static_cast<std::uint8_t>(ask.skipAt + 1);
  q.failAt = ask.failAt;
  q.failAll = ask.failAll ? 1 : 0;
  q.pace = ask.pace;
  q.countThreads = ask.countThreads ? 1 : 0;
  for (std::size_t k = 0; k < values.size() && k < protocol::kMaxValues; ++k) {
    q.values[k] = values[k];
  }
  protocol::Reply reply{};
  auto* into = reinterpret_cast<char*>(&reply);
  std::size_t have = 0;
  Watch watch;
  if (ask.observe) {
    watchBegin(watch, r.pid, r.command.back());
  }
  const auto startTime = Clock::now();
  if (!writeWhole(r.requests, &q, sizeof q)) {
    ending(r, c);
    c.ms = msSince(startTime);
    return c;
  }
  for (;;) {
    const double left = ask.limitMs - msSince(startTime);
    if (left <= 0) {
      c.ended = Ended::kHung;
      c.ms = msSince(startTime);
      stop(r);
      return c;
    }
    pollfd p[3] = {
        {r.replies, POLLIN, 0}, {r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
    // A watched call is read often, so that a worker that ends before the
    // call does is seen with nearly all its time.
    const int most = ask.observe ? 25 : 100;
    const int timeout = left > most ? most : static_cast<int>(left) + 1;
    if (poll(p, 3, timeout) < 0 && errno != EINTR) {
      break;
    }
    if (ask.observe) {
      watchSample(watch);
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
  if (ask.observe) {
    c.observed = watchEnd(watch);
  }
  // What was written before the reply is in the pipes by now.
  drainNow(r.out, c.out);
  drainNow(r.err, c.err);
  c.reply = reply;
  // A call refused before the first request (in a static constructor) has
  // no sequence number yet: the claim can only hurt the routine.
  const bool early =
      reply.seq == 0 && reply.outcome == protocol::Outcome::kRefused;
  if (have != sizeof reply || reply.magic != protocol::kReplyMagic ||
      (reply.seq != q.seq && !early)) {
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
    case protocol::Outcome::kRefused:
      c.ended = Ended::kRefused;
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
  command.push_back(absolute(program));
  std::string folder = freshFolder(command.back());
  const auto startTime = Clock::now();
  const pid_t pid = spawn({command, {}, {-1, out[1], err[1]}, folder, false});
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    removeFolder(folder);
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
  kill(-pid, SIGKILL);  // what it left running in its group
  killOrphans();
  removeFolder(folder);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace judge
