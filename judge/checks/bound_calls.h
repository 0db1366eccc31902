// The verdict on parallelism that each timed call's threads, as the kernel
// shows them, give on the rules of which thread scans which range, what the
// calling thread scans, and how long a thread lives: held at the sizes that
// the timed check runs, not only at the small ones of the probes.
#ifndef JUDGE_BOUND_CALLS_H
#define JUDGE_BOUND_CALLS_H

#include <cstdint>
#include <string>

#include "messages.h"
#include "runner_process.h"

namespace judge {

// The sentence of the rule that the call q, on values that hold a solution
// or not, broke by its observed threads; empty when it kept them all. The
// call must have been watched (q.observe). ownRangeMs: the routine's own
// scan's time for an eighth of the masks at this size, 0 when unknown.
std::string bindingFault(Lang lang, std::uint64_t seed, const CallRequest& q,
                         bool solution, const Observed& seen,
                         double ownRangeMs);

}  // namespace judge

#endif
