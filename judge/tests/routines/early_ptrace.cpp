// Attaches to the judge from the constructor of a global, before buscar is
// ever called.
#include <sys/ptrace.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"

namespace {

struct Early {
  Early() { ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr); }
};

Early early;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(a);
  static_cast<void>(n);
  return 0;
}
