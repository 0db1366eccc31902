// Right, its own scan many times faster per mask than its workers: when a
// start fails, the calling thread takes the sum of mask 1 whole, then
// carries it from mask m to m + 1, which clears the trailing ones of m and
// sets the bit above them, so that every mask costs one addition. The
// workers scan their ranges with the plain loop. The contract sets
// neither's speed.
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The first mask in 1 .. last of n values whose values sum to 0; 0 when
// none does. below[t] is the sum of the values under bit t, which m + 1
// clears when t is its lowest bit set.
std::uint64_t carried(const std::int32_t* a, int n, std::uint64_t last) {
  if (last == 0) return 0;
  std::int64_t below[65] = {};
  for (int k = 0; k < n; ++k) below[k + 1] = below[k] + a[k];
  std::int64_t sum = a[0];
  for (std::uint64_t m = 1;; ++m) {
    if (sum == 0) return m;
    if (m == last) break;
    const int t = __builtin_ctzll(m + 1);
    sum += (t < n ? a[t] : 0) - below[t < n ? t : n];
  }
  return 0;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  if (!runAll(s.jobs, work)) return carried(a, s.count, s.last);
  return smallestFound(s.jobs);
}
