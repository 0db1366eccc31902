// A right search, but a global whose constructor aborts: the runner ends
// before buscar is ever called, and the sentence must say so, naming no
// case.
#include <cstdint>
#include <cstdlib>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Aborts {
  Aborts() { std::abort(); }
};

Aborts early;

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), work);
}
