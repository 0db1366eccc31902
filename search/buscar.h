// The routine under test: a parallel search for the first zero-sum subset.
// This header is all that a routine of one's own has to match; it declares
// nothing else, so that such a routine may define any records of its own.
#ifndef SEARCH_BUSCAR_H
#define SEARCH_BUSCAR_H

#include <cstdint>

// Returns the smallest non-empty subset mask of a[0..n-1] whose sum is 0, or
// 0 when there is none: bit k of the mask selects a[k], and masks are ordered
// as unsigned numbers, so the answer is the one a scan of 1, 2, 3, ... gives.
//
// The candidates 1 .. 2^n - 1 are cut into eight consecutive ranges, each
// scanned by a thread of its own. buscar starts all eight and joins every one
// of them before it returns; no thread outlives the call. If a thread cannot
// be started, buscar joins those already running and scans all candidates
// itself, so the answer never depends on whether threads could be had.
//
// a is only read, and only during the call. A negative n is taken as 0 (the
// answer is 0). Above 64 only the first 64 values can be selected, since a
// mask has 64 bits. This function can't fail and prints nothing.
std::uint64_t buscar(const std::int32_t a[], std::int32_t n);

#endif
