// Leaves a debugging line in its workers.
#include <cstdint>
#include <cstdio>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// Prints only after work has stored its result, so found is final and the answer stays right; the
// fault is the text on standard error alone.
void* workAndTell(void* p) {
  work(p);
  const auto* j = static_cast<const Job*>(p);
  std::fprintf(stderr, "worker %llu..%llu found %llu\n",
               (unsigned long long)j->lo, (unsigned long long)j->hi,
               (unsigned long long)j->found);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), workAndTell);
}
