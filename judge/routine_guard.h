// Guards around the calls of a routine in its runner: its values are a
// read-only copy that ends right before an unmapped page, and a fatal signal
// during a call is turned into a reply to the judge before the runner dies.
#ifndef JUDGE_ROUTINE_GUARD_H
#define JUDGE_ROUTINE_GUARD_H

#include <cstdint>

#include "protocol.h"

namespace guard {

// Sets up the guarded pages and the signal handlers. A handler that a
// sanitizer installed before is kept for the faults that are not ours.
// Returns false when the pages cannot be had.
bool setUp();

// Copies a[0..n-1] so that the last value is the last int before an
// unmapped page, and makes the copy read-only: a write into it, or a read
// past its end, faults every time. The copy stays valid until the next call.
// n is at most protocol::kMaxValues.
const std::int32_t* readOnlyCopy(const std::int32_t* a, std::int32_t n);

// Arms the fault replies for the call of request seq: a fault on the guarded
// pages or another fatal signal writes one Reply saying so on the reply fd,
// and ends the runner.
void watch(std::uint32_t seq);

// Ends the call under way with a reply that says buscar asked for starts
// thread starts and would not stop; does not return.
[[noreturn]] void runaway(std::uint64_t starts);

}  // namespace guard

#endif
