// One judging of one routine: the report being filled, the routine's
// runners, and the rules for turning one call of buscar into a verdict.
#ifndef JUDGE_SESSION_H
#define JUDGE_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "contract_cases.h"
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
  bool unholdable = false;          // buscar waits for its workers other
                                    // than by joins: none is held any more
  double untimedMs = 0;             // the untimed calls' time so far
  double plainMs = 0;               // the reference search's on them
  std::string internal;             // why the judge itself could not go
                                    // on; empty while all is well
};

// Where the faults of a call go: in the untimed part, each to the
// criterion that it breaks and to the one being checked; in the timed
// part, all to the one being checked, which is all that it reports.
enum class Sink { kCriteria, kCurrent };

// The time limit for the next untimed call.
double callLimit(const Session& s);

// Judges how a call of c ended: true when buscar returned and printed
// nothing, so that its reply can be read. Otherwise fails current, and with
// Sink::kCriteria the criterion that the fault breaks, and returns false;
// output alone fails writes_nothing (or current, for kCurrent) but leaves
// the reply readable, and true is returned.
bool settle(Session& s, Criterion current, Sink sink, const contract::Case& c,
            const Call& call);

// Whether err holds a sanitizer's report: ThreadSanitizer's warning where
// race, AddressSanitizer's or UndefinedBehaviorSanitizer's otherwise.
bool sanitizerReport(const std::string& err, bool race);

// The sentence's lead: "on case 'NAME' (n = N), ".
std::string onCase(Lang lang, const contract::Case& c);

// The name of signal ("SIGSEGV") and what it means, in lang.
void signalWords(Lang lang, int signal, std::string& name, std::string& what);

// A mask as the reports show it.
std::string hex(std::uint64_t mask);

}  // namespace judge

#endif
