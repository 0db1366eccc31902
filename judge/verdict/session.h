// One judging of one routine: the report being filled, the routine's
// runners, what the calls so far have shown, and the filing of what a call
// showed (call_fault.h) into the report and the session.
#ifndef JUDGE_SESSION_H
#define JUDGE_SESSION_H

#include <cstdio>
#include <string>
#include <vector>

#include "call_fault.h"
#include "report.h"
#include "runner_process.h"

namespace judge {

// Seconds that one untimed call may take: the largest case scans 2^20
// masks, well under a second even under a sanitizer. Once a call has hung,
// the routine gets less, so that a routine that always hangs is judged in
// seconds rather than minutes.
constexpr double kCallLimitMs = 10000;
constexpr double kCallLimitAfterHangMs = 2000;

struct Session {
  Report report;
  std::string dir;                  // the routine's build folder
  std::vector<std::string> prefix;  // put before every program of the
                                    // routine's (a sandbox, say)
  Runner plain;                     // the runner built without sanitizers
  bool hung = false;                // a call has hung already
  bool held = false;                // the last call held its workers
  bool serial = false;              // buscar started no thread, on no
                                    // values and on values alike
  bool unholdable = false;          // buscar waits for its workers other
                                    // than by joins: none is held any more
  double untimedMs = 0;             // the untimed calls' time so far
  double plainMs = 0;               // the reference search's on them
  FirstMet firstMet = noneMet();    // the criterion under which each way of
                                    // ending a call was told first
  std::string unbound;              // the first rule of the threads that a
                                    // timed call broke, as the kernel
                                    // showed it; empty while none
  std::string internal;             // why the judge itself could not go
                                    // on; empty while all is well
  std::FILE* stream = nullptr;      // where each criterion's line goes once
                                    // it is decided; nullptr: nowhere
  std::FILE* doing = nullptr;       // where a long part says what it is
                                    // doing; nullptr: nowhere
  int shown = 0;                    // the criteria, in report order, whose
                                    // lines have gone to stream
};

// Writes to s.stream the lines of the criteria after those shown, in report
// order, through id: a check calls it where every criterion up to id is
// settled, so that no later call can change a line once it is shown. A
// criterion still not run there holds back its own line and those after it.
void showDecided(Session& s, Criterion through);

// Writes to s.stream the lines of every criterion not shown yet: at the end
// of the judging, where a criterion still not run has no line.
void showRest(Session& s);

// Writes what, a line about what the judge is doing, to s.doing.
void showDoing(const Session& s, const std::string& what);

// The time limit for the next untimed call.
double callLimit(const Session& s);

// The facts of s that the classification of a call made while current is
// checked reads.
CallSeen seenBy(const Session& s, Criterion current);

// Files f, found while current was checked, in the untimed part's way:
// each fault fails current with its sentence, and the criterion that it
// breaks with a short one that points there; an ending told under another
// criterion first leaves current not checked. What buscar printed fails
// writes_nothing the first time only, its text quoted once. The rest goes
// to s. Returns whether the call's reply can be read.
bool fileOnCriteria(Session& s, Criterion current, const CallFault& f);

// As fileOnCriteria, but every fault fails current alone (or leaves it not
// checked, printing too when another criterion told it first): the way of
// the
// timed part, which reports on nothing else, and of the sanitized runs,
// whose other faults the plain runs have judged already.
bool fileOnCurrent(Session& s, Criterion current, const CallFault& f);

}  // namespace judge

#endif
