// The literal per-mask loop, as a yardstick for the scans of both searches.
#ifndef BENCH_NAIVE_H
#define BENCH_NAIVE_H

#include <cstdint>

// Returns the first mask in [ini, fin] whose subset sums to 0, or 0; one
// branch per bit. Built with -O2 whatever the configuration.
std::uint64_t naiveRango(const std::int32_t a[], std::int32_t n,
                         std::uint64_t ini, std::uint64_t fin);

#endif
