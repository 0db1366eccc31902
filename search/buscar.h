// The routine under test: a parallel search for the first zero-sum subset.
#ifndef SEARCH_BUSCAR_H
#define SEARCH_BUSCAR_H

#include <cstdint>

// One worker's share of a call of buscar. The record lives in buscar's frame;
// buscar fills it before it starts the worker and reads res only after it has
// joined the worker, so the worker is the only thread that touches it while
// it runs. It is declared here, not hidden in the unit, so that a test can
// read what each worker was handed.
struct BuscarArgs {
  const std::int32_t* a;  // the caller's values; read only, never written
  std::int32_t n;         // number of values in a
  std::uint64_t ini;      // first mask of the range, at least 1
  std::uint64_t fin;      // last mask of the range; fin == ini - 1 when empty
  std::uint64_t res;      // first zero-sum mask of [ini, fin], or 0; written
                          // once by the worker, when its scan ends
};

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
