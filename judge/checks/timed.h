// The timed part of the judging: whether buscar's workers run at the same
// time, on values drawn afresh, timed by the judge's own clock around each
// call; and the course program's three tests. It needs processors of its
// own: run it alone, or pinned to processors that nothing else uses.
#ifndef JUDGE_TIMED_H
#define JUDGE_TIMED_H

#include "caller.h"
#include "session.h"

namespace judge {

// Fills parallelism and program of s.report, with the seed in s.report,
// asking caller for every call of buscar, run of the program and measure of
// the processors.
void judgeTimed(Session& s, const Caller& caller);

// judgeTimed with the real runners, program and processors.
void judgeTimed(Session& s);

}  // namespace judge

#endif
