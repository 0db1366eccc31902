// The loop whose speed the layout benchmark times at each placement. Each
// shape_*.cpp defines it in one of the shapes that routines are written in;
// a placement is one build of such a unit after a padding of its own size.
#ifndef BENCH_LAYOUT_LAYOUT_SCAN_H
#define BENCH_LAYOUT_LAYOUT_SCAN_H

#include <cstdint>

// Returns the first mask in [ini, fin] (1 <= ini <= fin) whose subset of
// a[0..n-1] (0 <= n <= 31) sums to 0, or 0 when there is none.
std::uint64_t layoutScan(const std::int32_t a[], std::int32_t n,
                         std::uint64_t ini, std::uint64_t fin);

#endif
