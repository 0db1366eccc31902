// The fake kit's course program: prints "same <mask>" when buscar agrees with
// the reference search on a fixed data set, "differ" otherwise.
#include <cstdint>
#include <cstdio>

#include "buscar.h"

std::uint64_t buscarSeq(const std::int32_t a[], std::int32_t n);

int main() {
  const std::int32_t a[] = {7, 3, -9, 12, -5, 4, 1, -2, 8, -6};
  const std::uint64_t got = buscar(a, 10);
  if (got != buscarSeq(a, 10)) {
    std::puts("differ");
    return 1;
  }
  std::printf("same %llu\n", static_cast<unsigned long long>(got));
  return 0;
}
