// What the runner does before any code of the routine's runs: its entry in
// .preinit_array. The link puts this object before the routine's, and the
// loader runs every .preinit_array entry of the program, in link order,
// after the sanitizers' own (whose runtimes are then up) and before any
// constructor, the routine's static ones included. Here the runner maps the
// guarded pages, arms the reply for refused calls and installs its filter;
// when any of that fails it ends with status 3 rather than run the routine
// unconfined. Started as `runner --probe`, it then says so and ends. The
// sanitizers' reports go to the judge's own pipe from here on.
//
// It also moves into $TMPDIR, which the judge makes a fresh folder for each
// process that it starts (and a sandbox a fresh /tmp): a sandbox may start
// every command in a folder that all of them share. Outside that folder it
// may change no file at all, where the kernel can enforce it (Landlock).
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "confine.h"
#include "protocol.h"
#include "routine_guard.h"

// Present only where a sanitizer's runtime has a leak checker (LeakSanitizer,
// in AddressSanitizer's), whose stop of the world traces the process's own
// threads from a helper process that shares its memory.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
// Present in every sanitizer's runtime: where its reports go.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

struct Search {
  std::uintptr_t at;      // an address of the code sought
  confine::Guarded code;  // the executable segment that holds it
};

int segmentOf(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  auto* s = static_cast<Search*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& h = info->dlpi_phdr[i];
    const std::uintptr_t from = info->dlpi_addr + h.p_vaddr;
    if (h.p_type == PT_LOAD && (h.p_flags & PF_X) != 0 && s->at >= from &&
        s->at < from + h.p_memsz) {
      s->code = {from, from + h.p_memsz};
      return 1;
    }
  }
  return 0;
}

// The code of the leak checker's runtime, from which alone ptrace is let
// through; none where there is no leak checker.
confine::Guarded tracerCode() {
  Search s{reinterpret_cast<std::uintptr_t>(&__lsan_do_recoverable_leak_check),
           {0, 0}};
  if (s.at != 0) {
    dl_iterate_phdr(segmentOf, &s);
  }
  return s.code;
}

void fatal(const char* why) {
  const char lead[] = "runner: cannot confine itself: ";
  const ssize_t a = write(STDERR_FILENO, lead, sizeof lead - 1);
  const ssize_t b = write(STDERR_FILENO, why, std::strlen(why));
  const ssize_t c = write(STDERR_FILENO, "\n", 1);
  static_cast<void>(a + b + c);
  _exit(3);
}

// Sends the sanitizers' reports to the judge's pipe, where the judge gave
// one; elsewhere (a runner started by hand) they stay on standard error.
void reportToJudge() {
  if (__sanitizer_set_report_fd != nullptr &&
      fcntl(protocol::kReportFd, F_GETFD) != -1) {
    // The runtime takes the fd itself, in the pointer's place.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(protocol::kReportFd));
  }
}

// g++ links UndefinedBehaviorSanitizer as a library of its own (libubsan),
// with its own copy of where reports go, which reportToJudge's call does
// not reach; and that runtime settles where its reports go as it starts,
// closing the fd it held. So it is given a copy of the judge's pipe of its
// own, once the libraries' constructors have run: a copy, since closing it
// must leave the pipe to the other runtime.
void ubsanToJudge() {
  if (fcntl(protocol::kReportFd, F_GETFD) == -1) {
    return;
  }
  void* lib = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) {
    return;
  }
  using SetFd = void (*)(void*);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto set =
      reinterpret_cast<SetFd>(dlsym(lib, "__sanitizer_set_report_fd"));
  if (set != nullptr && set != &__sanitizer_set_report_fd) {
    const int fd =
        fcntl(protocol::kReportFd, F_DUPFD_CLOEXEC, protocol::kReportFd + 1);
    if (fd >= 0) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      set(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    }
  }
  dlclose(lib);
}

// In the probe, with a leak check asked for: looks for leaks once, so that
// a leak checker that cannot stop the process here (a sandbox that refuses
// ptrace) ends the probe with its own words, before any code of the
// routine's has run. Elsewhere it does nothing.
void tryLeakCheck() {
  if (__lsan_do_recoverable_leak_check != nullptr) {
    static_cast<void>(__lsan_do_recoverable_leak_check());
  }
}

// The loader calls it with main's arguments.
void confineEarly(int argc, char** argv, char** /*envp*/) {
  reportToJudge();
  // Read while the process has one thread, before any code of the routine's.
  const char* own = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
  if (own != nullptr && *own != '/') {
    own = nullptr;
  }
  if (own != nullptr && chdir(own) != 0) {
    fatal("cannot enter its own folder");
  }
  if (!confine::keepWritesWithin(own)) {
    fatal("the kernel refused to keep its writes within its folder");
  }
  confine::Guarded g{};
  if (!guard::reserve(g)) {
    fatal("no guarded pages");
  }
  if (!guard::armRefusals()) {
    fatal("no handler for refused calls");
  }
  // In a runner, the handlers of faults are set before the filter, which
  // then lets no code of the routine's set its own: a read past the values
  // reaches the runner's. The course program keeps the default ones.
  if (guard::inRunner != nullptr) {
    guard::setUp();
  }
  if (!confine::install(g, tracerCode())) {
    fatal("the kernel refused the filter");
  }
  if (argc == 2 && std::strcmp(argv[1], protocol::kProbe) == 0) {
    tryLeakCheck();
    guard::ready();
  }
}

// After every library's constructors, and before the routine's own of any
// priority from 101 on (its object comes after this one on the link line).
__attribute__((constructor(101))) void ubsanLate() { ubsanToJudge(); }

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
__attribute__((section(".preinit_array"),
               used)) void (*const early)(int, char**, char**) = confineEarly;
