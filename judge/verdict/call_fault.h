// What one call of buscar shows against the criteria, read from what was
// observed of it and from a few facts of the judging, and from nothing else:
// the classification changes nothing, so that a table of calls can be held
// to the faults it must find. The checks file what it finds (session.h).
#ifndef JUDGE_CALL_FAULT_H
#define JUDGE_CALL_FAULT_H

#include <array>
#include <cstddef>
#include <string>

#include "contract_cases.h"
#include "report.h"
#include "runner_process.h"

namespace judge {

// How many ways a call can end (Ended's values).
constexpr std::size_t kEndings = static_cast<std::size_t>(Ended::kNoStart) + 1;

// For each way a call can end, by Ended, the criterion under which a call
// first ended so; Criterion::kCount where none has. A runner that crashed,
// exited or hung before buscar was first called (in the routine's
// constructors) ended in a way of its own, kEndings places further on. The
// last place holds the criterion under which buscar was first told to have
// printed.
using FirstMet = std::array<Criterion, 2 * kEndings + 1>;

// The place in FirstMet of ending, before buscar was first called (early)
// or during a call.
std::size_t endingSlot(Ended ending, bool early);

// The place in FirstMet of printing.
constexpr std::size_t kPrintedSlot = 2 * kEndings;

// None met yet.
FirstMet noneMet();

// The facts of the judging that a call's classification reads.
struct CallSeen {
  Lang lang = Lang::kEn;
  Criterion current = Criterion::kAnswers;  // the criterion being checked
  double limitMs = 0;                       // the time limit of the call
  bool held = false;                        // the call held its workers
  std::string program;  // the plain runner's, named when a runner cannot
                        // be started
  FirstMet firstMet = noneMet();  // where each ending was told first
  bool printingJudged = false;    // what the call printed was judged on
                                  // another runner's calls already (the
                                  // sanitized runs'): its standard error only
                                  // lends a crash its own words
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
  bool readable = false;      // buscar returned: its reply can be read, even
                              // when it also printed
  Failure printed;            // what it wrote on its output (writes_nothing)
  bool printedAgain = false;  // it printed, as a call under another
                              // criterion did first: printed's sentence
                              // then only says that current could not be
                              // checked because of it
  Failure ended;              // how it ended, when the reply cannot be read
  Ended ending = Ended::kReturned;  // how the call of ended finished
  bool early = false;    // ... in the routine's constructors, before buscar
                         // was first called (told as such)
  bool again = false;    // ended as a call under another criterion did
                         // first: ended's sentence then only says that
                         // current could not be checked because of it
  std::string told;      // for ended.breaks, when that is not current: a
                         // short sentence that points to current's, which
                         // tells the fault in full
  Failure unjudged;      // a sanitizer's runtime that cannot start: breaks
                         // names the criterion left not judged
  bool hung = false;     // the call hung: later calls get less time
  std::string internal;  // why the judge itself cannot go on; empty while
                         // all is well
};

// The faults that call shows on case c, judged with the facts in seen: a
// sanitizer's report first, then output, then how the call ended. A read
// past the values of a call with n above 64 is told as a read of values
// that can never count, with nothing else. Output is not judged where
// seen.printingJudged says so. One fault, one sentence: an
// ending met first under another criterion is told there, and here only
// leaves current not checked, and so does printing.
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
