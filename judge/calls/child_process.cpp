#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proc_tree.h"

namespace judge {

namespace {

// The children started here and not yet reaped, 0 in a free slot: any other
// child of the judge's is an orphan that one of them left behind. Atomic
// slots, so that a signal handler on any thread reads whole ids; a slot is
// cleared only while its child can still be waited for, so that its id is
// never another process's by the time the handler kills it.
constexpr int kMaxLive = 64;
std::atomic<pid_t> live[kMaxLive];
static_assert(std::atomic<pid_t>::is_always_lock_free,
              "the signal handler reads the table");

void remember(pid_t pid) {
  for (std::atomic<pid_t>& slot : live) {
    pid_t none = 0;
    if (slot.compare_exchange_strong(none, pid)) {
      return;
    }
  }
}

void forget(pid_t pid) {
  for (std::atomic<pid_t>& slot : live) {
    pid_t was = pid;
    if (slot.compare_exchange_strong(was, 0)) {
      return;
    }
  }
}

bool isLive(pid_t pid) {
  for (const std::atomic<pid_t>& slot : live) {
    if (slot.load() == pid) {
      return true;
    }
  }
  return false;
}

// Calls visit with the id of every child of the judge's, whichever of its
// threads started or adopted it; safe in a signal handler.
template <typename Visit>
void forEachChildOfOurs(Visit visit) {
  forEachChild(getpid(), visit);
}

// Waits for pid to end, and reaps it, whatever interrupts the wait.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Whether the child pid has ended, waiting for it when block; it is left
// to be reaped, so that its id stays its own. True too when it cannot be
// waited for at all.
bool hasEnded(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info{};
    const int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    if (waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0) {
      if (errno == EINTR) {
        continue;
      }
      return true;
    }
    return info.si_pid == pid;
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

// program's full path: as given when it names a folder, else the first
// executable of that name on PATH.
std::string resolved(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return absolutePath(program);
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

// A fresh folder in the folder of path, by its full path; empty when none
// can be made there.
std::string freshFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : path.substr(0, slash);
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

// Removes folder and all in it, following no link: what the child left
// there is its own, and may point anywhere.
void removeFolder(std::string& folder) {
  if (!folder.empty()) {
    // The judge's one thread that starts and stops children.
    nftw(folder.c_str(), removeEntry, 16,  // NOLINT(concurrency-mt-unsafe)
         FTW_DEPTH | FTW_PHYS);
    folder.clear();
  }
}

// Gives sig its default action unless it is ignored: what exec does to a
// caught signal, done before it, so that the judge's handler never runs in
// the child.
void uncatch(int sig) {
  struct sigaction now {};
  if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
    struct sigaction act {};
    act.sa_handler = SIG_DFL;
    sigaction(sig, &act, nullptr);
  }
}

// Puts the judge's fds where s asks, fd 0 on /dev/null when s names none;
// false on a failure.
bool placeFds(const ChildStart& s) {
  // Out of the way first, so that no target fd is a source still needed.
  int moved[kChildFds];
  for (int fd = 0; fd < kChildFds; ++fd) {
    moved[fd] = s.fds[fd] >= 0 ? fcntl(s.fds[fd], F_DUPFD_CLOEXEC, 16) : -1;
  }
  if (moved[0] < 0) {
    moved[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (moved[0] < 0) {
      return false;
    }
  }
  for (int fd = 0; fd < kChildFds; ++fd) {
    if (moved[fd] >= 0 && dup2(moved[fd], fd) < 0) {
      return false;
    }
  }
  return true;
}

// What the child needs between fork and exec, made before the fork.
struct Exec {
  const char* path;
  char* const* argv;
  char* const* envp;
  const char* folder;  // "" to stay in the judge's
  pid_t parent;
  sigset_t mask;  // the judge's own, before the fork
};

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void becomeChild(const ChildStart& s, const Exec& e) {
  setpgid(0, 0);
  uncatch(SIGHUP);
  uncatch(SIGINT);
  uncatch(SIGTERM);
  // Dies with the judge's thread that started it; the judge may have died
  // before this took hold.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != e.parent) {
    _exit(127);
  }
  if (s.fixedLayout) {
    personality(static_cast<unsigned long>(personality(0xffffffff)) |
                ADDR_NO_RANDOMIZE);
  }
  if (!placeFds(s) || (e.folder[0] != '\0' && chdir(e.folder) != 0)) {
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &e.mask, nullptr);
  execve(e.path, e.argv, e.envp);
  _exit(127);
}

// Whether "NAME=value" entry sets a name that one of set[0 .. count) sets.
bool setBy(const char* entry, const std::vector<std::string>& set,
           std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& e = set[i];
    const std::size_t name = e.find('=');
    if (name != std::string::npos &&
        std::strncmp(entry, e.c_str(), name + 1) == 0) {
      return true;
    }
  }
  return false;
}

// The child's environment: s.env, its folder as TMPDIR, then what else the
// judge's holds; each name once, so that every reader sees the first.
std::vector<std::string> environmentOf(const ChildStart& s,
                                       const std::string& folder) {
  std::vector<std::string> env = s.env;
  if (!folder.empty()) {
    env.push_back("TMPDIR=" + folder);
  }
  const std::size_t given = env.size();
  for (char** e = environ; *e != nullptr; ++e) {
    if (!setBy(*e, env, given)) {
      env.emplace_back(*e);
    }
  }
  return env;
}

// What exec needs, all made before the fork: the child may not allocate.
struct Prepared {
  std::vector<std::string> command;
  std::vector<std::string> env;
  std::string path;  // the program's, found
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Fills p for s, run in folder ("" for the judge's).
void prepare(const ChildStart& s, const std::string& folder, Prepared& p) {
  p.command = s.command;
  p.env = environmentOf(s, folder);
  p.path = resolved(p.command[0]);
  p.argv = pointers(p.command);
  p.envp = pointers(p.env);
}

// Whether the calling thread is the process's first, whose end is the
// process's.
bool onMainThread() { return syscall(SYS_gettid) == getpid(); }

// The signals that end the judge's children; blocked around a fork, so
// that the handler never sees a child that is not in the table yet.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Set once a handler has begun to end the children.
std::atomic<bool> stopping{false};

// How often, and how far apart, the handler looks again for children: one
// started while it ran is killed on the next look.
constexpr int kStopLooks = 1000;
constexpr long kStopPauseNs = 10000000;

// Kills every child and its group. Safe in a signal handler.
void killEveryChild() {
  for (const std::atomic<pid_t>& slot : live) {
    const pid_t pid = slot.load();
    if (pid > 0) {
      killGroup(pid);
    }
  }
  forEachChildOfOurs([](pid_t child) { kill(child, SIGKILL); });
}

// Reaps every child that has ended; true when none is left.
bool reapEnded() {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done <= 0) {
      return done < 0 && errno == ECHILD;
    }
  }
}

// The handler of SIGHUP, SIGINT and SIGTERM: kills every child, and looks again
// until all have been reaped (or for ten seconds at most: PR_SET_PDEATHSIG ends
// the rest), then ends the judge with 128 + sig. Async-signal-safe calls
// alone, on whichever thread the signal came to.
extern "C" void onStopSignal(int sig) {
  if (stopping.exchange(true)) {
    return;  // another thread is at it already
  }
  for (int look = 0; look < kStopLooks; ++look) {
    killEveryChild();
    if (reapEnded()) {
      break;
    }
    const timespec pause{0, kStopPauseNs};
    nanosleep(&pause, nullptr);
  }
  _exit(128 + sig);
}

// Has sig end the judge and its children, unless the judge was started
// with sig ignored (by a shell, for a job in the background, say).
void catchStop(int sig) {
  struct sigaction now {};
  if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction act {};
  act.sa_handler = onStopSignal;
  act.sa_mask = stopSignals();
  act.sa_flags = SA_RESTART;
  sigaction(sig, &act, nullptr);
}

// One read of fd into to, kept up to kKeepOutput in all and the rest
// dropped: the bytes read, 0 at end of file, -1 (errno set) when none were.
// EIO, what a terminal's master gives once its slave is closed by all, is
// an end of file.
ssize_t readOnce(int fd, std::string& to) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0) {
    return errno == EIO ? 0 : -1;
  }
  const std::size_t room =
      to.size() < kKeepOutput ? kKeepOutput - to.size() : 0;
  to.append(buffer, static_cast<std::size_t>(got) < room
                        ? static_cast<std::size_t>(got)
                        : room);
  return got;
}

}  // namespace

Deadline deadlineIn(double limitMs) { return {Clock::now(), limitMs}; }

double msLeft(const Deadline& d) { return d.limitMs - msSince(d.start); }

std::string absolutePath(const std::string& path) {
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

Child startChild(const ChildStart& s) {
  Child c;
  if (s.command.empty() || !onMainThread()) {
    return c;
  }
  if (!s.besideOf.empty()) {
    c.folder = freshFolder(s.besideOf);
  }
  Prepared p;
  prepare(s, c.folder, p);
  Exec e{p.path.c_str(),   p.argv.data(), p.envp.data(),
         c.folder.c_str(), getpid(),      {}};
  const sigset_t stop = stopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, &e.mask);
  c.pid = fork();
  if (c.pid == 0) {
    becomeChild(s, e);
  }
  if (c.pid > 0) {
    // Set from both sides, so that a kill of the group right after this
    // return reaches it.
    setpgid(c.pid, c.pid);
    remember(c.pid);
  }
  pthread_sigmask(SIG_SETMASK, &e.mask, nullptr);
  if (c.pid < 0) {
    removeFolder(c.folder);
  }
  return c;
}

pid_t forkJudge() {
  if (!onMainThread()) {
    return -1;
  }
  const pid_t parent = getpid();
  const sigset_t stop = stopSignals();
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &stop, &mask);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
      _exit(127);
    }
    // The copy's children are its own: none of the judge's is live here.
    for (std::atomic<pid_t>& slot : live) {
      slot.store(0);
    }
  } else if (pid > 0) {
    setpgid(pid, pid);
    remember(pid);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return pid;
}

bool readSome(int fd, std::string& to) {
  const ssize_t got = readOnce(fd, to);
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  return got > 0;
}

void readAvailable(int fd, std::string& to) {
  // Read, not polled first: a terminal's master shows what was written on
  // its slave only once the kernel has passed it on, which a read waits
  // for and a poll need not.
  for (int i = 0; i < 1024; ++i) {
    const ssize_t got = readOnce(fd, to);
    if (got <= 0 && !(got < 0 && errno == EINTR)) {
      return;
    }
  }
}

bool readUntilClosed(int out, int err, std::string& toOut, std::string& toErr,
                     const Deadline& d) {
  std::string none;
  return readUntilClosed(out, err, -1, toOut, toErr, none, d);
}

bool readUntilClosed(int out, int err, int log, std::string& toOut,
                     std::string& toErr, std::string& toLog,
                     const Deadline& d) {
  // An fd below 0 is one that is closed already.
  bool outOpen = out >= 0;
  bool errOpen = err >= 0;
  bool logOpen = log >= 0;
  while (outOpen || errOpen || logOpen) {
    if (msLeft(d) <= 0) {
      return false;
    }
    // poll passes over an fd below 0: one that is closed already.
    pollfd p[3] = {{outOpen ? out : -1, POLLIN, 0},
                   {errOpen ? err : -1, POLLIN, 0},
                   {logOpen ? log : -1, POLLIN, 0}};
    if (poll(p, 3, 100) < 0 && errno != EINTR) {
      break;
    }
    if (outOpen && p[0].revents != 0) {
      outOpen = readSome(out, toOut);
    }
    if (errOpen && p[1].revents != 0) {
      errOpen = readSome(err, toErr);
    }
    if (logOpen && p[2].revents != 0) {
      logOpen = readSome(log, toLog);
    }
  }
  return true;
}

void killGroup(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

int reapWithin(pid_t& pid, double ms) {
  const bool forever = std::isinf(ms);
  const Deadline d = deadlineIn(ms);
  while (!hasEnded(pid, forever)) {
    if (msLeft(d) < 0) {
      killGroup(pid);
      break;
    }
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  // Still a zombie until reaped: the group's id is still its own.
  kill(-pid, SIGKILL);
  forget(pid);
  const int status = waitFor(pid);
  pid = -1;
  return status;
}

void endChild(pid_t& pid, std::string& folder) {
  if (pid > 0) {
    killGroup(pid);
    forget(pid);
    waitFor(pid);
    pid = -1;
  }
  killOrphans();
  removeFolder(folder);
}

void killOrphans() {
  forEachChildOfOurs([](pid_t child) {
    if (!isLive(child)) {
      kill(child, SIGKILL);
      waitFor(child);
    }
  });
}

bool becomeSubreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

void stopChildrenOnSignals() {
  catchStop(SIGHUP);
  catchStop(SIGINT);
  catchStop(SIGTERM);
}

}  // namespace judge
