// What the runner does before any code of the routine's runs: its entry in
// .preinit_array. The link puts this object before the routine's, and the
// loader runs every .preinit_array entry of the program, in link order,
// after the sanitizers' own (whose runtimes are then up) and before any
// constructor, the routine's static ones included. Here the runner maps the
// guarded pages, arms the reply for refused calls and installs its filter;
// when any of that fails it ends with status 3 rather than run the routine
// unconfined. Started as `runner --probe`, it then says so and ends.
//
// It also moves into $TMPDIR, which the judge makes a fresh folder for each
// process that it starts (and a sandbox a fresh /tmp): a sandbox may start
// every command in a folder that all of them share.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "confine.h"
#include "protocol.h"
#include "routine_guard.h"

namespace {

void fatal(const char* why) {
  const char lead[] = "runner: cannot confine itself: ";
  const ssize_t a = write(STDERR_FILENO, lead, sizeof lead - 1);
  const ssize_t b = write(STDERR_FILENO, why, std::strlen(why));
  const ssize_t c = write(STDERR_FILENO, "\n", 1);
  static_cast<void>(a + b + c);
  _exit(3);
}

// The loader calls it with main's arguments.
void confineEarly(int argc, char** argv, char** /*envp*/) {
  // Read while the process has one thread, before any code of the routine's.
  const char* own = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
  if (own != nullptr && *own == '/' && chdir(own) != 0) {
    fatal("cannot enter its own folder");
  }
  confine::Guarded g{};
  if (!guard::reserve(g)) {
    fatal("no guarded pages");
  }
  if (!guard::armRefusals()) {
    fatal("no handler for refused calls");
  }
  if (!confine::install(g)) {
    fatal("the kernel refused the filter");
  }
  if (argc == 2 && std::strcmp(argv[1], protocol::kProbe) == 0) {
    guard::ready();
  }
}

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
__attribute__((section(".preinit_array"),
               used)) void (*const early)(int, char**, char**) = confineEarly;
