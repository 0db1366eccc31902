// Leaves a debugging line that it prints only where someone would read it:
// on standard error when that is a terminal. Under a pipe it is silent.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const std::uint64_t found = plainSearch(a, valueCount(n), work);
  if (isatty(2) == 1) {
    std::fprintf(stderr, "buscar: n = %d, found %llu\n", static_cast<int>(n),
                 static_cast<unsigned long long>(found));
  }
  return found;
}
