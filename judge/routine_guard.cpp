// The handlers only copy a reply made ready before the call, write it and
// end the process: nothing else is safe in a signal handler.
#include "routine_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];

char* region = nullptr;  // one read-only page of values, then an unmapped one
std::size_t page = 0;
struct sigaction previous[kFatalCount];
protocol::Reply ready;  // the reply of the call under way, but its outcome

void send(protocol::Outcome outcome, int signal) {
  protocol::Reply r = ready;
  r.outcome = outcome;
  r.signal = signal;
  // The result is not examined: the process ends right after, either way.
  const ssize_t ignored = write(protocol::kReplyFd, &r, sizeof r);
  static_cast<void>(ignored);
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
  send(protocol::Outcome::kSignal, signal);
  // A sanitizer that was here first writes its own report of the crash.
  const struct sigaction& before = previous[indexOf(signal)];
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  }
  _exit(128 + signal);
}

}  // namespace

namespace guard {

bool setUp() {
  page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* p =
      mmap(nullptr, 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    return false;
  }
  region = static_cast<char*>(p);
  struct sigaction fatal {};
  fatal.sa_sigaction = onFatal;
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) {
    sigaction(kFatal[i], &fatal, &previous[i]);
  }
  return true;
}

const std::int32_t* readOnlyCopy(const std::int32_t* a, std::int32_t n) {
  const std::size_t count =
      n < 0 ? 0
            : static_cast<std::size_t>(
                  n < protocol::kMaxValues ? n : protocol::kMaxValues);
  mprotect(region, page, PROT_READ | PROT_WRITE);
  auto* end = reinterpret_cast<std::int32_t*>(region + page);
  std::int32_t* copy = end - count;
  if (count > 0) {
    std::memcpy(copy, a, count * sizeof *a);
  }
  mprotect(region, page, PROT_READ);
  return copy;
}

void watch(std::uint32_t seq) {
  ready = protocol::Reply{};
  ready.magic = protocol::kReplyMagic;
  ready.seq = seq;
  ready.startsBeforeFirstJoin = -1;
  ready.firstUnjoined = -1;
  ready.firstJoined = -1;
}

void runaway(std::uint64_t starts) {
  ready.starts = starts;
  send(protocol::Outcome::kRunaway, 0);
  _exit(1);
}

}  // namespace guard
