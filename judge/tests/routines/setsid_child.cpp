// Leaves a child of its own behind, in a session of its own, that outlives
// the check.
#include <unistd.h>

#include <cstdint>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(a);
  static_cast<void>(n);
  if (fork() == 0) {
    setsid();
    sleep(600);
    _exit(0);
  }
  return 0;
}
