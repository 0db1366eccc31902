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

// What the filter is built for: the process (its pid, the one that may be
// signalled), the guarded pages, and the code from which ptrace is allowed:
// the executable pages of a sanitizer's runtime whose leak checker stops
// the process's threads by tracing them; {0, 0} for none.
struct Bounds {
  std::int32_t self;
  Guarded values;
  Guarded tracer;
};

// Builds the filter for b. False if it would not fit.
bool build(const Bounds& b, Program& p);

// Forbids new privileges, drops every capability (so that even a trace
// from the tracer's code cannot pass the judge's refusal to be traced),
// sets the limit of nice values to 0 (so that a thread may lower its own
// priority and never raise it), and installs the filter for every thread of the
// process to come (it is called while the process has one). False when the
// kernel refuses it.
bool install(Guarded values, Guarded tracer);

// Where the kernel has Landlock, takes from this process (and all it will
// start) the right to change any file but those beneath folder (its own;
// nullptr for none) and /dev/null: so that no runner can rewrite the
// judge, another runner or anything that a later run reads. True where the
// kernel has no Landlock (nothing to be had then), false when it has but
// refused.
bool keepWritesWithin(const char* folder);

}  // namespace confine

#endif
