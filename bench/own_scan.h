// The per-mask loop as a routine of one's own would write it, in a unit of
// its own: the yardstick for both searches' scans.
#ifndef BENCH_OWN_SCAN_H
#define BENCH_OWN_SCAN_H

#include <cstdint>

// Returns the first mask in [ini, fin] (1 <= ini <= fin) whose subset of
// a[0..n-1] sums to 0, or 0.
std::uint64_t ownScan(const std::int32_t a[], std::int32_t n, std::uint64_t ini,
                      std::uint64_t fin);

#endif
