// What one call of buscar shows against the criteria, read from what was
// observed of it and from a few facts of the judging, and from nothing else:
// the classification changes nothing, so that a table of calls can be held
// to the faults it must find. The checks file what it finds (session.h).
#ifndef JUDGE_CALL_FAULT_H
#define JUDGE_CALL_FAULT_H

#include <string>

#include "contract_cases.h"
#include "report.h"
#include "runner_process.h"

namespace judge {

// The facts of the judging that a call's classification reads.
struct CallSeen {
  Lang lang = Lang::kEnglish;
  Criterion current = Criterion::kAnswers;  // the criterion being checked
  double limitMs = 0;                       // the time limit of the call
  bool held = false;                        // the call held its workers
  std::string program;  // the plain runner's, named when a runner cannot
                        // be started
};

// One fault against one criterion.
struct Failure {
  bool found = false;
  Criterion breaks = Criterion::kAnswers;  // the criterion that it breaks
  std::string sentence;                    // for the routine's author
  std::string log;                         // what backs it
};

// Everything that a call showed, in the order in which it is filed.
struct CallFault {
  bool readable = false;  // buscar returned: its reply can be read, even
                          // when it also printed
  Failure printed;        // what it wrote on its output (writes_nothing)
  Failure ended;          // how it ended, when the reply cannot be read
  Failure unjudged;       // a sanitizer's runtime that cannot start: breaks
                          // names the criterion left not judged
  bool hung = false;      // the call hung: later calls get less time
  std::string internal;   // why the judge itself cannot go on; empty while
                          // all is well
};

// The faults that call shows on case c, judged with the facts in seen: a
// sanitizer's report first, then output, then how the call ended. A read
// past the values of a call with n above 64 is told as a read of values
// that can never count, with nothing else.
CallFault classifyCall(const CallSeen& seen, const contract::Case& c,
                       const Call& call);

// Whether err holds a sanitizer's report: ThreadSanitizer's warning where
// race, AddressSanitizer's or UndefinedBehaviorSanitizer's otherwise.
bool sanitizerReport(const std::string& err, bool race);

// Whether err holds ThreadSanitizer's report of a data race between two
// accesses that are both in the judge's own code in the runner (the files
// right in the judge's folder, where the runner's code is compiled from):
// the judge's fault, never the routine's. A report without file names (a
// runtime that cannot symbolize) is never the judge's.
bool judgesOwnRace(const std::string& err);

}  // namespace judge

#endif
