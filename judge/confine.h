// The runner's confinement: a seccomp filter, installed before any code of
// the routine's runs, that refuses the system calls of refused.h. A refused
// call raises SIGSYS in the thread that made it (the runner's guard turns it
// into a reply that names the call); clone3 fails with ENOSYS instead, so
// that the C library falls back to clone, whose flags the filter can read;
// a call of another architecture ends the process.
#ifndef JUDGE_CONFINE_H
#define JUDGE_CONFINE_H

#include <linux/filter.h>

#include <cstdint>

namespace confine {

// The guarded pages, [from, to): they must lie within one aligned 4 GiB
// block and not end at its end, so that the filter can tell a range that
// touches them from the two 32-bit halves of its address and length.
struct Guarded {
  std::uint64_t from;
  std::uint64_t to;
};

// Whether g can be guarded by the filter.
bool guardable(Guarded g);

constexpr int kMaxCode = 1024;

struct Program {
  sock_filter code[kMaxCode];
  int size;
};

// Builds the filter for process self (its pid, the one that may be
// signalled) and the guarded pages g. False if it would not fit.
bool build(std::int32_t self, Guarded g, Program& p);

// Forbids new privileges and installs the filter for every thread of the
// process to come (it is called while the process has one). False when the
// kernel refuses it.
bool install(Guarded g);

}  // namespace confine

#endif
