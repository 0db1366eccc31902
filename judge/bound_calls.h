// The verdict on parallelism that each timed call's threads, as the kernel
// shows them, give on the rules of which thread scans which range, what the
// calling thread scans, and how long a thread lives: held at the sizes that
// the timed check runs, not only at the small ones of the probes.
#ifndef JUDGE_BOUND_CALLS_H
#define JUDGE_BOUND_CALLS_H

#include <string>

#include "report.h"
#include "runner_process.h"

namespace judge {

// Whether the call q, on values that hold a solution or not, kept the
// rules, by its observed threads; fails parallelism in r with the rule's
// sentence when it did not. The call must have been watched (q.observe).
bool bindingKept(Report& r, const CallRequest& q, bool solution,
                 const Observed& seen);

}  // namespace judge

#endif
