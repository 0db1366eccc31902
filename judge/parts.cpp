/*
 * Runs the untimed judging ahead of the timed one, with two early exits between them.
 */
#include "parts.h"

#include "timed.h"
#include "untimed.h"

namespace judge {

void judgeParts(Session& s, const Caller& caller, const std::string& part) {
  if (part != "timed") {
    judgeUntimed(s, caller);
  }
  if (part == "untimed" || !s.internal.empty()) {
    return;
  }
  // Only "all" can stop here: "timed" alone goes on to judgeTimed.
  if (part == "all" && untimedSpent(s)) {
    const std::string why = say(s.report.lang, Sentence::kNotChecked);
    leaveNotChecked(s.report, Criterion::kParallelism, why);
    leaveNotChecked(s.report, Criterion::kProgram, why);
    return;
  }
  judgeTimed(s, caller);
}

}  // namespace judge
