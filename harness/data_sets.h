// The driver's three data sets, compiled in. The tests and the benchmark
// read them too, so that they time and check the very values the program
// uses.
#ifndef HARNESS_DATA_SETS_H
#define HARNESS_DATA_SETS_H

#include <cstdint>

// The example of the assignment: only -3 - 2 + 5 sums to 0 (mask 14).
inline constexpr std::int32_t kEjemplo[] = {-7, -3, -2, 5, 8};

// No non-empty subset sums to 0, so every search scans all 2^26 - 1 masks and
// the work divides evenly among the workers.
inline constexpr std::int32_t kSinSolucion[] = {
    122737, -37364, 287373,   -27267,  967923, -25383, 924973, -28973, 278363,
    28272,  98734,  -26735,   -983267, 674998, 72537,  116725, 72537,  27263,
    82739,  829276, -5383715, 675483,  -28334, 38495,  374943, 278367};

// Only the first three values sum to 0 (mask 7): the sequential scan ends at
// once, while seven of the eight workers find nothing and scan in full.
inline constexpr std::int32_t kConSolucion[] = {
    -3,     -2,     5,      122737, -37364, 287373, 27267,  967923,
    -25383, 924973, -28973, 278363, 28272,  98734,  -26735, 983267,
    674998, 72537,  116725, 72537,  27263,  82739,  829276, 5383715,
    675483, -28334, 38495,  374943, 278367};

#endif
