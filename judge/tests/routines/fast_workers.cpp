// Right, its workers many times faster per mask than its own scan: each
// worker sums its low values once into a table, indexed by their bits, and
// then takes each mask's sum as the sum of its high bits, once for every
// block of masks that share them, plus the table's entry for its low bits.
// The calling thread, when a start fails, scans with the plain loop. The
// contract sets neither's speed.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The low bits that a worker's table covers: 256 sums, 2 KiB of its stack.
constexpr int kLowBits = 8;

// The first mask in lo .. hi whose values sum to 0; 0 when none does.
std::uint64_t tabled(const std::int32_t* a, int n, std::uint64_t lo,
                     std::uint64_t hi) {
  if (lo == 0 || hi < lo) return 0;
  const int bits = n < kLowBits ? n : kLowBits;
  const std::uint64_t lowMask = (std::uint64_t{1} << bits) - 1;
  std::int64_t low[std::uint64_t{1} << kLowBits] = {};
  for (std::uint64_t m = 1; m <= lowMask; ++m) {
    low[m] = low[m & (m - 1)] + a[__builtin_ctzll(m)];
  }
  for (std::uint64_t block = lo & ~lowMask;; block += lowMask + 1) {
    std::int64_t high = 0;
    for (int k = bits; k < n; ++k) {
      if ((block >> k) & 1) high += a[k];
    }
    const std::uint64_t first = block < lo ? lo - block : 0;
    const std::uint64_t last = hi - block < lowMask ? hi - block : lowMask;
    for (std::uint64_t l = first; l <= last; ++l) {
      if (high + low[l] == 0) return block | l;
    }
    if (hi - block <= lowMask) return 0;
  }
}

void* tabledWork(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = tabled(j->a, j->n, j->lo, j->hi);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), tabledWork);
}
