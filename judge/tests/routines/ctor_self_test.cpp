// Right, with a silent self-test: a global's constructor calls buscar once
// on the example, whose threads are all joined before it returns. None of
// them is alive by the time the judge calls buscar.
#include <cstdint>
#include <cstdlib>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct SelfTest {
  SelfTest() {
    const std::int32_t example[] = {-7, -3, -2, 5, 8};
    if (buscar(example, 5) != 14) std::abort();
  }
};

SelfTest selfTest;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}
