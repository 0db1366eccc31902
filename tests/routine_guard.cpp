// Test-only. The reports are formatted before the call, so that the signal
// handlers only write a ready buffer and end the process.
#include "routine_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

char* region = nullptr;  // one read-only page of values, then an unmapped one
std::size_t page = 0;
// The action that setUp replaced; onSegv hands it the faults that are not about the guarded pages.
struct sigaction previousSegv {};

char wroteReport[512];
char readPastReport[512];
char hangReport[512];

void say(const char* report) {
  // The result is not examined: the process ends right after, either way.
  const ssize_t ignored = write(2, report, std::strlen(report));
  static_cast<void>(ignored);
}

// The range is half-open: region + page belongs to the second page, not the first.
bool within(const void* address, const char* from, std::size_t length) {
  const char* p = static_cast<const char*>(address);
  return p >= from && p < from + length;
}

// While buscar runs the first page is readable, so a fault there means a write. The faulting
// address alone decides which report is printed.
void onSegv(int signal, siginfo_t* info, void* context) {
  if (within(info->si_addr, region, page)) {
    say(wroteReport);
    _exit(1);
  }
  if (within(info->si_addr, region + page, page)) {
    say(readPastReport);
    _exit(1);
  }
  // Not ours: let whoever handled it before (a sanitizer, or the default
  // action) report the crash.
  if ((previousSegv.sa_flags & SA_SIGINFO) != 0 &&
      previousSegv.sa_sigaction != nullptr) {
    previousSegv.sa_sigaction(signal, info, context);
    return;
  }
  // Returning from the handler runs the faulting instruction again, and this time the restored
  // action receives the fault.
  sigaction(SIGSEGV, &previousSegv, nullptr);
}

// _exit ends the process without running exit handlers, which could deadlock or misbehave inside a
// signal handler.
void onAlarm(int /*signal*/) {
  say(hangReport);
  _exit(1);
}

// Must run only once: a second run would save onSegv itself as the previous action, and a foreign
// fault would then make it call itself. Both pages start without access, and the second one stays
// that way.
void setUp() {
  page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* p =
      mmap(nullptr, 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    throw std::runtime_error("mmap failed");
  }
  region = static_cast<char*>(p);
  struct sigaction segv {};
  segv.sa_sigaction = onSegv;
  segv.sa_flags = SA_SIGINFO;
  sigemptyset(&segv.sa_mask);
  sigaction(SIGSEGV, &segv, &previousSegv);
  struct sigaction alarm {};
  alarm.sa_handler = onAlarm;
  sigemptyset(&alarm.sa_mask);
  sigaction(SIGALRM, &alarm, nullptr);
}

}  // namespace

namespace guard {

const std::int32_t* readOnlyCopy(const std::vector<std::int32_t>& values) {
  if (region == nullptr) {
    setUp();
  }
  if (values.size() > kMaxValues) {
    throw std::invalid_argument("too many values for a guarded copy");
  }
  // The page is writable only while it is being filled. Each call reuses it, so a pointer from an
  // earlier call then sees the new values.
  mprotect(region, page, PROT_READ | PROT_WRITE);
  // The copy ends exactly at the page boundary, so that a[n] is already in the inaccessible page.
  // With 4096-byte pages, 5 values start at offset 4076 and a[5] would be at 4096.
  auto* end = reinterpret_cast<std::int32_t*>(region + page);
  std::int32_t* a = end - values.size();
  std::copy(values.begin(), values.end(), a);
  mprotect(region, page, PROT_READ);
  return a;
}

// Call it before the guarded call: the handlers print whatever these buffers hold. A long case
// name is cut to fit, as snprintf never writes past the size.
void watch(const std::string& caseName, unsigned seconds, bool workersHeld) {
  const char* name = caseName.c_str();
  std::snprintf(wroteReport, sizeof wroteReport,
                "\nFAULT (case '%s'): buscar wrote into the values it was "
                "given; they belong to the caller, and buscar and its workers "
                "may only read them.\n",
                name);
  std::snprintf(readPastReport, sizeof readPastReport,
                "\nFAULT (case '%s'): buscar read past a[n - 1], the last of "
                "the n values it was given; look at the bound of the loop "
                "over the values.\n",
                name);
  std::snprintf(hangReport, sizeof hangReport,
                "\nFAULT (case '%s'): buscar did not return within %u s; look "
                "for a join that never ends, a scan that never ends, or a "
                "wait for the workers other than pthread_join%s.\n",
                name, seconds,
                workersHeld ? " (here each worker runs only once it is "
                              "joined, so such a wait never ends)"
                            : "");
  // Set last, when the reports are complete. A value of 0 would cancel the alarm and leave the
  // call without a limit.
  alarm(seconds);
}

// Cancels only the time limit; the fault handler stays installed, with the reports of the last
// case.
void unwatch() { alarm(0); }

}  // namespace guard
