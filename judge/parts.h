// The judging of the parts that a run asks for, in their order: the untimed
// part, then the timed one, which is not started once the untimed part has
// spent its time.
#ifndef JUDGE_PARTS_H
#define JUDGE_PARTS_H

#include <string>

#include "caller.h"
#include "session.h"

namespace judge {

// Judges part ("all", "untimed" or "timed") of s's routine through caller.
// With "all", a routine whose untimed calls spent the untimed part's time
// is not timed: its report comes within minutes however slow its calls
// are, and parallelism and program say that they were not checked.
void judgeParts(Session& s, const Caller& caller, const std::string& part);

}  // namespace judge

#endif
