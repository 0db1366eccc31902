// The untimed part of the judging: what buscar answers, what it does with
// its threads, with its values and with its output, and what the
// sanitizers find. Calls are short and nothing is timed, so many routines'
// untimed parts may run side by side.
#ifndef JUDGE_UNTIMED_H
#define JUDGE_UNTIMED_H

#include "caller.h"
#include "session.h"

namespace judge {

// Fills answers, threads, failed_starts, values_read_only, writes_nothing,
// no_hang, no_race and no_memory_error of s.report, making every call of
// buscar through caller.
void judgeUntimed(Session& s, const Caller& caller);

// Whether the untimed calls of s have spent the untimed part's budget of
// time: then the timed part is not started either, so that a routine whose
// every call is slow gets its report in a few minutes.
bool untimedSpent(const Session& s);

// judgeUntimed with the real runners.
void judgeUntimed(Session& s);

}  // namespace judge

#endif
