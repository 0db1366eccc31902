#include "draws.h"

#include <limits>

namespace judge {

namespace {

// u as a signed value of the same bits, without the conversion that C++17
// leaves to the implementation for u past the signed range.
std::int64_t asSigned(std::uint64_t u) {
  constexpr auto top =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (u <= top) {
    return static_cast<std::int64_t>(u);
  }
  // ~u is at most top here, and -(~u) - 1 == u - 2^64.
  return -static_cast<std::int64_t>(~u) - 1;
}

}  // namespace

std::uint64_t below(std::mt19937_64& random, std::uint64_t bound) {
  if (bound <= 1) {
    return 0;
  }
  // 2^64 mod bound: the raw draws under it are the ones that would make
  // the low values likelier than the high ones.
  const std::uint64_t unfair = (0 - bound) % bound;
  std::uint64_t x = random();
  while (x < unfair) {
    x = random();
  }
  return x % bound;
}

std::int64_t between(std::mt19937_64& random, std::int64_t lo,
                     std::int64_t hi) {
  if (hi <= lo) {
    return lo;
  }
  // The span's width less one, in unsigned arithmetic, which wraps where
  // the signed one would overflow.
  const std::uint64_t wide =
      static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  const std::uint64_t offset = wide == std::numeric_limits<std::uint64_t>::max()
                                   ? random()
                                   : below(random, wide + 1);
  return asSigned(static_cast<std::uint64_t>(lo) + offset);
}

bool chance(std::mt19937_64& random, double p) {
  constexpr double kWhole = 9007199254740992.0;  // 2^53
  const std::uint64_t fraction = random() >> 11;
  return static_cast<double>(fraction) < p * kWhole;
}

}  // namespace judge
