// A routine that never answers: every call of buscar sleeps for ever, so
// that a grader stopped while it runs has a runner of the judge to stop.
#include <unistd.h>

#include <cstdint>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(a);
  static_cast<void>(n);
  for (;;) {
    pause();
  }
}
