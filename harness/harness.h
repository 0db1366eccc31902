// Harness utilities: the reference search, the display of a subset and the
// millisecond stopwatch that the driver uses around the routine under test.
#ifndef HARNESS_HARNESS_H
#define HARNESS_HARNESS_H

#include <cstdint>

// Reference search, single-threaded: returns the smallest non-empty mask of
// a[0..n-1] (bit k selects a[k]) whose subset sums to 0, or 0 when there is
// none, testing masks 1, 2, 3, ... in turn and summing each afresh. It is the
// yardstick for buscar, so it is written apart from it and shares no code.
//
// Meant for n = 1..31. n < 1 returns 0. For n = 32..64 it still searches all
// 2^n - 1 masks (and so gives the same answer as buscar, however long that
// takes); above 64 only the first 64 values can be selected, as with buscar.
// Writes nothing and can't fail.
std::uint64_t buscarSeq(const std::int32_t a[], std::int32_t n);

// Writes the values that mask selects from a[0..n-1], in index order, each
// followed by one blank, then a newline, on standard output; for mask 0 the
// line "subconjunto no existe" instead. Bits at n and above (and at 64 and
// above) are ignored. When the selected values do not sum to 0 it writes
// "El subconjunto suma <total>, no 0" on standard error after the values and
// before the newline. It never ends the process and returns nothing.
void mostrar(const std::int32_t a[], std::uint64_t mask, std::int32_t n);

// Starts the stopwatch: takes a millisecond reading of the wall clock.
void resetTime();

// Returns the milliseconds elapsed since the last resetTime (since the reading
// 0 if there was none), as a signed 32-bit number. Readings are the low 32
// bits of the milliseconds since the epoch, and the difference wraps alike, so
// any interval within about +-24.8 days comes out right, also across a wrap
// of the 32-bit count. A wall clock set back can make it negative.
std::int32_t getTime();

#endif
