// Guards around the calls of a routine in its runner: its values are a
// read-only view that ends right before an inaccessible page, a system call
// that the runner's filter refuses and a fatal signal during a call are
// turned into a reply to the judge before the runner dies.
#ifndef JUDGE_ROUTINE_GUARD_H
#define JUDGE_ROUTINE_GUARD_H

#include <cstdint>

#include "confine.h"
#include "protocol.h"

namespace guard {

// Maps the guarded pages: one page of values, readable only, then one that
// cannot be touched at all, both inside one aligned 4 GiB block (see
// confine::Guarded). The values are written through a file of their own,
// never through the view, so that no call ever has to unprotect the pages.
// Sets g to them; false when they cannot be had.
bool reserve(confine::Guarded& g);

// Installs the handler of refused system calls: from then on, a refused
// call writes one Reply that names it on the reply fd and ends the runner.
// Called before any code of the routine's runs.
bool armRefusals();

// Sets up the handlers of the fatal signals, once: a later call does
// nothing. A handler that a sanitizer installed before is kept for the
// faults that are not ours.
void setUp();

// Whether the reply fd is a pipe: the process is a runner that the judge
// started, not the course program.
bool replyPipe();

// Defined in the runner's main file alone, so that code linked into both
// the runner and the course program can tell them apart: null in the
// course program.
bool inRunner() __attribute__((weak));

// Puts a[0..n-1] at the end of the read-only page, so that the last value
// is the last int before the inaccessible page: a write into it, or a read
// past its end, faults every time. The view stays valid until the next
// call. n is at most protocol::kMaxValues. False if the values could not be
// written.
bool readOnlyCopy(const std::int32_t* a, std::int32_t n,
                  const std::int32_t*& view);

// Makes the values of the call under way all 1, through their file: a set
// of them that sums to 0 is then none. For the thread seam, when a worker
// whose body was to be left out must run it after all (see
// seam::Options::onSkipStall).
void blankValues();

// From now on a fatal signal in a thread for which check says true is told
// as a fault of the judge's own code (protocol::Outcome::kOwnFault), not of
// the routine's.
void setOwnCheck(bool (*check)());

// Arms the fault replies for the call of request seq: a fault on the guarded
// pages or another fatal signal writes one Reply saying so on the reply fd,
// and ends the runner.
void watch(std::uint32_t seq);

// Ends the call under way with a reply that says buscar asked for starts
// thread starts and would not stop; does not return.
[[noreturn]] void runaway(std::uint64_t starts);

// Ends the call under way, or the course program, with the reply (or the
// line on standard error) that says the routine made system call nr, which
// the runner refuses; does not return. For a call that the thread seam
// refuses on the routine's behalf.
[[noreturn]] void refuse(long nr);

// Writes the probe's reply, that all is up, and ends the runner.
[[noreturn]] void ready();

// Writes the reply that says the runner's main has begun, before any
// request.
void up();

}  // namespace guard

#endif
