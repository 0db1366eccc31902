// A worker reads its values with at() one past their end once there are
// more than three: the std::out_of_range leaves the thread's function.
#include <cstdint>
#include <vector>

#include "buscar.h"
#include "plain_parts.h"

namespace {

void* throwOrWork(void* p) {
  const auto* j = static_cast<const Job*>(p);
  if (j->n > 3 && j->lo == 1) {
    const std::vector<std::int32_t> values(j->a, j->a + j->n);
    static_cast<void>(values.at(static_cast<std::size_t>(j->n)));
  }
  return work(p);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), throwOrWork);
}
