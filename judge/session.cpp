#include "session.h"

namespace judge {

namespace {

// What f holds besides its faults: a criterion left not judged, a hang, the
// judge unable to go on.
void fileEffects(Session& s, const CallFault& f) {
  if (f.unjudged.found) {
    leaveUnjudged(s.report, f.unjudged.breaks, f.unjudged.sentence);
    at(s.report, f.unjudged.breaks).log = f.unjudged.log;
  }
  if (f.hung) {
    s.hung = true;
  }
  if (!f.internal.empty()) {
    s.internal = f.internal;
  }
}

// Fails id with f's sentence and log.
void failOn(Report& r, Criterion id, const Failure& f) {
  fail(r, id, f.sentence, f.log);
}

}  // namespace

double callLimit(const Session& s) {
  return s.hung ? kCallLimitAfterHangMs : kCallLimitMs;
}

CallSeen seenBy(const Session& s, Criterion current) {
  return {s.report.lang, current, callLimit(s), s.held,
          s.plain.command.empty() ? "" : s.plain.command.back()};
}

bool fileOnCriteria(Session& s, Criterion current, const CallFault& f) {
  if (f.printed.found) {
    failOn(s.report, f.printed.breaks, f.printed);
  }
  if (f.ended.found) {
    if (f.ended.breaks != current) {
      failOn(s.report, f.ended.breaks, f.ended);
    }
    failOn(s.report, current, f.ended);
  }
  fileEffects(s, f);
  return f.readable;
}

bool fileOnCurrent(Session& s, Criterion current, const CallFault& f) {
  if (f.printed.found) {
    failOn(s.report, current, f.printed);
  }
  if (f.ended.found) {
    failOn(s.report, current, f.ended);
  }
  fileEffects(s, f);
  return f.readable;
}

}  // namespace judge
