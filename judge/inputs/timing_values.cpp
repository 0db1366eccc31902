#include "timing_values.h"

#include <algorithm>
#include <cstddef>

#include "draws.h"

namespace judge {

namespace {

// The sums of every subset of v[from .. from + count - 1], the empty one
// first; whether a non-empty one is 0 is reported in zero.
std::vector<std::int64_t> subsetSums(const std::vector<std::int32_t>& v,
                                     std::size_t from, std::size_t count,
                                     bool& zero) {
  std::vector<std::int64_t> sums{0};
  sums.reserve(std::size_t{1} << count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t size = sums.size();
    for (std::size_t i = 0; i < size; ++i) {
      const std::int64_t s = sums[i] + v[from + k];
      zero = zero || s == 0;
      sums.push_back(s);
    }
  }
  return sums;
}

}  // namespace

bool hasZeroSubset(const std::vector<std::int32_t>& v) {
  const std::size_t low = v.size() / 2;
  bool zero = false;
  const std::vector<std::int64_t> left = subsetSums(v, 0, low, zero);
  std::vector<std::int64_t> right = subsetSums(v, low, v.size() - low, zero);
  if (zero) {
    return true;
  }
  std::sort(right.begin(), right.end());
  // A non-zero sum on the left cancels only a non-empty subset on the right,
  // since the empty one sums to 0; so a hit is always a non-empty union.
  for (std::size_t i = 1; i < left.size(); ++i) {
    if (std::binary_search(right.begin(), right.end(), -left[i])) {
      return true;
    }
  }
  return false;
}

std::vector<std::int32_t> drawFree(std::mt19937_64& random, int n,
                                   std::int32_t span) {
  std::vector<std::int32_t> v;
  do {
    v.clear();
    while (static_cast<int>(v.size()) < n) {
      const auto x =
          static_cast<std::int32_t>(between(random, -std::int64_t{span}, span));
      if (x != 0) {
        v.push_back(x);
      }
    }
  } while (hasZeroSubset(v));
  return v;
}

}  // namespace judge
