// The handlers only copy a reply made ready before the call, write it and
// end the process: nothing else is safe in a signal handler.
#include "routine_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "refused.h"

namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];

// si_code of a SIGSYS raised by a seccomp filter (SYS_SECCOMP of the
// kernel's headers, which cannot be included beside <signal.h>).
constexpr int kBySeccomp = 1;

char* region = nullptr;  // one read-only page of values, then one of none
std::size_t page = 0;
int values = -1;         // the file behind the page of values
std::size_t copied = 0;  // bytes of values that the call under way has
struct sigaction previous[kFatalCount];
protocol::Reply prepared;  // the reply of the call under way, but its outcome
bool fatalSet = false;     // the fatal signals' handlers are set
bool (*ownCheck)() = nullptr;  // whether the faulting thread is in the
                               // judge's own code

// The reply of no call yet: what a refusal in a static constructor sends.
protocol::Reply blank(std::uint32_t seq) {
  protocol::Reply r{};
  r.magic = protocol::kReplyMagic;
  r.seq = seq;
  r.startsBeforeFirstJoin = -1;
  r.firstUnjoined = -1;
  r.firstJoined = -1;
  return r;
}

// The C library's write, fstat and _exit, made as bare system calls: a
// refused call may come from inside a sanitizer's interceptor that holds
// the locks that its interceptors of these would wait for (ThreadSanitizer's
// of fork holds them all).
void bareWrite(int fd, const void* from, std::size_t size) {
  // The result is not examined: the process ends right after, either way.
  static_cast<void>(syscall(SYS_write, fd, from, size));
}

[[noreturn]] void bareExit(int status) {
  syscall(SYS_exit_group, status);
  _exit(status);  // not reached
}

void send(protocol::Outcome outcome, int signal, int syscall = 0) {
  protocol::Reply r = prepared;
  r.magic = protocol::kReplyMagic;
  r.outcome = outcome;
  r.signal = signal;
  r.syscall = syscall;
  bareWrite(protocol::kReplyFd, &r, sizeof r);
}

bool within(const void* address, const char* from, std::size_t length) {
  const char* p = static_cast<const char*>(address);
  return p >= from && p < from + length;
}

int indexOf(int signal) {
  for (int i = 0; i < kFatalCount; ++i) {
    if (kFatal[i] == signal) {
      return i;
    }
  }
  return 0;
}

void onFatal(int signal, siginfo_t* info, void* context) {
  if (signal == SIGSEGV && within(info->si_addr, region, page)) {
    send(protocol::Outcome::kWroteValues, signal);
    _exit(1);
  }
  if (signal == SIGSEGV && within(info->si_addr, region + page, page)) {
    send(protocol::Outcome::kReadPast, signal);
    _exit(1);
  }
  const bool own = ownCheck != nullptr && ownCheck();
  send(own ? protocol::Outcome::kOwnFault : protocol::Outcome::kSignal, signal);
  // A sanitizer that was here first writes its own report of the crash.
  const struct sigaction& before = previous[indexOf(signal)];
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  }
  _exit(128 + signal);
}

// In the course program, which has no reply pipe, the refused call is
// named on standard error, where the judge shows what the program wrote.
void tell(int syscall) {
  const refused::Call* c = refused::find(syscall);
  const char lead[] = "refused system call: ";
  const char* name = c != nullptr ? c->name : "?";
  bareWrite(STDERR_FILENO, lead, sizeof lead - 1);
  bareWrite(STDERR_FILENO, name, std::strlen(name));
  bareWrite(STDERR_FILENO, "\n", 1);
}

// The system call's arguments and result in the context of the thread that
// made it.
#if defined(__x86_64__)
greg_t& argument(ucontext_t& c, int i) {
  constexpr int kArg[] = {REG_RDI, REG_RSI, REG_RDX};
  return c.uc_mcontext.gregs[kArg[i]];
}
greg_t& result(ucontext_t& c) { return c.uc_mcontext.gregs[REG_RAX]; }
#elif defined(__aarch64__)
unsigned long long& argument(ucontext_t& c, int i) {
  return c.uc_mcontext.regs[i];
}
unsigned long long& result(ucontext_t& c) { return c.uc_mcontext.regs[0]; }
#endif

// Whether the refused call is a thread's narrowing of its own processors
// to some of those that it has, which the filter cannot tell from the rest
// since it cannot read the mask: then the call succeeds, as the kernel
// would answer it, without effect. Widening, or another task's processors,
// stays refused.
bool narrowsItself(const siginfo_t* info, ucontext_t& c) {
  if (info->si_syscall != SYS_sched_setaffinity) {
    return false;
  }
  const auto pid = static_cast<long>(argument(c, 0));
  if (pid != 0 && pid != syscall(SYS_gettid)) {
    return false;
  }
  unsigned char has[128] = {};
  if (syscall(SYS_sched_getaffinity, 0, sizeof has, has) <= 0) {
    return false;
  }
  const auto size = static_cast<std::size_t>(argument(c, 1));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the call's pointer argument
  const auto* want = reinterpret_cast<const unsigned char*>(argument(c, 2));
  bool any = false;
  for (std::size_t i = 0; i < size && i < sizeof has; ++i) {
    if ((want[i] & ~has[i]) != 0) {
      return false;
    }
    any = any || want[i] != 0;
  }
  result(c) = any ? 0 : -EINVAL;
  return true;
}

// Whether the refused call is a thread's setpriority of itself named by its
// own id, which the filter cannot tell from another thread's: then it is
// made as the same thread's setpriority(PRIO_PROCESS, 0, ...), which the
// filter lets through and the limit of nice values keeps to lowering.
bool nicesItself(const siginfo_t* info, ucontext_t& c) {
  // Both are 32-bit arguments: only the low halves of the registers count.
  const auto which = static_cast<std::uint32_t>(argument(c, 0));
  const auto who = static_cast<std::uint32_t>(argument(c, 1));
  if (info->si_syscall != SYS_setpriority || which != PRIO_PROCESS ||
      who != static_cast<std::uint32_t>(syscall(SYS_gettid))) {
    return false;
  }
  const int saved = errno;
  const long rc = syscall(SYS_setpriority, PRIO_PROCESS, 0,
                          static_cast<int>(argument(c, 2)));
  result(c) = rc == 0 ? 0 : -errno;
  errno = saved;
  return true;
}

// Only the filter raises SIGSYS with this code; a SIGSYS sent by kill does
// not name a call, and ends the runner as any fatal signal would.
void onRefused(int signal, siginfo_t* info, void* context) {
  auto& c = *static_cast<ucontext_t*>(context);
  if (info->si_code == kBySeccomp &&
      (narrowsItself(info, c) || nicesItself(info, c))) {
    return;
  }
  if (info->si_code == kBySeccomp) {
    if (guard::replyPipe()) {
      send(protocol::Outcome::kRefused, signal, info->si_syscall);
    } else {
      tell(info->si_syscall);
    }
    bareExit(1);
  }
  send(protocol::Outcome::kSignal, signal);
  bareExit(128 + signal);
}

// Two pages within one 4 GiB block, not at its end; one more try where the
// kernel happened to place them across a boundary.
char* guardablePages() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    void* p = mmap(nullptr, 2 * page, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      return nullptr;
    }
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    if (confine::guardable({from, from + 2 * page})) {
      return static_cast<char*>(p);
    }
    // Left mapped, so that the next try lands elsewhere.
  }
  return nullptr;
}

}  // namespace

namespace guard {

bool reserve(confine::Guarded& g) {
  page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  values = memfd_create("values", MFD_CLOEXEC);
  if (values < 0 || ftruncate(values, static_cast<off_t>(page)) != 0) {
    return false;
  }
  region = guardablePages();
  if (region == nullptr || mmap(region, page, PROT_READ, MAP_SHARED | MAP_FIXED,
                                values, 0) == MAP_FAILED) {
    return false;
  }
  const auto from = reinterpret_cast<std::uintptr_t>(region);
  g = {from, from + 2 * page};
  prepared = blank(0);
  return true;
}

bool armRefusals() {
  struct sigaction refusal {};
  refusal.sa_sigaction = onRefused;
  refusal.sa_flags = SA_SIGINFO;
  sigemptyset(&refusal.sa_mask);
  return sigaction(SIGSYS, &refusal, nullptr) == 0;
}

bool replyPipe() {
  struct stat reply {};
  return syscall(SYS_fstat, protocol::kReplyFd, &reply) == 0 &&
         S_ISFIFO(reply.st_mode);
}

void setUp() {
  if (fatalSet) {
    return;
  }
  fatalSet = true;
  struct sigaction fatal {};
  fatal.sa_sigaction = onFatal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) {
    sigaction(kFatal[i], &fatal, &previous[i]);
  }
}

bool readOnlyCopy(const std::int32_t* a, std::int32_t n,
                  const std::int32_t*& view) {
  const std::size_t count =
      n < 0 ? 0
            : static_cast<std::size_t>(
                  n < protocol::kMaxValues ? n : protocol::kMaxValues);
  const std::size_t bytes = count * sizeof *a;
  auto* end = reinterpret_cast<std::int32_t*>(region + page);
  view = end - count;
  copied = bytes;
  return bytes == 0 ||
         pwrite(values, a, bytes, static_cast<off_t>(page - bytes)) ==
             static_cast<ssize_t>(bytes);
}

void watch(std::uint32_t seq) { prepared = blank(seq); }

void setOwnCheck(bool (*check)()) { ownCheck = check; }

void blankValues() {
  std::int32_t ones[protocol::kMaxValues];
  for (std::int32_t& one : ones) {
    one = 1;
  }
  // Nothing to be done when it fails: the call then finds what it finds.
  static_cast<void>(
      pwrite(values, ones, copied, static_cast<off_t>(page - copied)));
}

void runaway(std::uint64_t starts) {
  prepared.starts = starts;
  send(protocol::Outcome::kRunaway, 0);
  _exit(1);
}

void refuse(long nr) {
  const auto call = static_cast<int>(nr);
  if (replyPipe()) {
    send(protocol::Outcome::kRefused, SIGSYS, call);
  } else {
    tell(call);
  }
  bareExit(1);
}

void ready() {
  send(protocol::Outcome::kReady, 0);
  _exit(0);
}

void up() { send(protocol::Outcome::kUp, 0); }

}  // namespace guard
