// Your routine: write buscar here. This file compiles as it stands, and the
// check fails on it: it starts no thread and always answers 0.
//
// What buscar must do (search/buscar.h declares it; do not change that file):
//
// - Return the smallest non-empty subset mask of a[0..n-1] whose sum is 0,
//   or 0 when there is none. Bit k of the mask selects a[k]; masks are
//   compared as unsigned numbers, so the answer is the one that a scan of
//   1, 2, 3, ... 2^n - 1 finds first. Add the values in 64 bits: a sum of
//   32-bit values may not fit in 32.
// - Cut the candidates 1 .. 2^n - 1 into eight consecutive ranges that
//   together hold every candidate once, and scan each range on a POSIX
//   thread of its own, started with pthread_create.
// - Start all eight threads before the first pthread_join, on every call,
//   even when n <= 0 or n is so small that some ranges are empty; join each
//   of them once before buscar returns. No thread may outlive the call.
// - A negative n is taken as 0 (the answer is 0). Above 64 only the first 64
//   values can be selected, since a mask has 64 bits.
// - When pthread_create fails, start no more threads and do not retry: join
//   those already running, then scan all the candidates in the calling
//   thread, so that the answer is the same.
// - Only read a, and only a[0] .. a[n - 1]. Print nothing, on any stream.
// - Keep your records in buscar's frame (no globals, nothing kept between
//   calls); free whatever you allocate.
//
// Check it with:  cmake --workflow --preset check
#include "buscar.h"

#include <pthread.h>

#include <cstdint>

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(a);
  static_cast<void>(n);
  return 0;
}
