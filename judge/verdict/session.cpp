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

// Writes text to out, at once, when there is an out.
void put(std::FILE* out, const std::string& text) {
  if (out != nullptr && !text.empty()) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
  }
}

// Files how the call of f ended on current: not checked when that ending
// was told under another criterion first, else a fault told here, and
// remembered as the first of its kind.
void fileEnding(Session& s, Criterion current, const CallFault& f) {
  if (f.again) {
    leaveNotChecked(s.report, current, f.ended.sentence);
    return;
  }
  failOn(s.report, current, f.ended);
  Criterion& first = s.firstMet[endingSlot(f.ending, f.early)];
  if (f.ending != Ended::kReturned && first == Criterion::kCount) {
    first = current;
  }
}

// Files what the call of f printed on id, the first time that buscar is
// found to print: one fault, one sentence, and its text quoted once.
void filePrinted(Session& s, Criterion id, const Failure& printed) {
  Criterion& first = s.firstMet[kPrintedSlot];
  if (first == Criterion::kCount) {
    first = id;
    failOn(s.report, id, printed);
  }
}

}  // namespace

void showDecided(Session& s, Criterion through) {
  int last = s.shown - 1;
  while (last + 1 <= static_cast<int>(through) && settled(s.report, last + 1)) {
    ++last;
  }
  put(s.stream, criterionLines(s.report, s.shown, last));
  s.shown = last + 1;
}

void showRest(Session& s) {
  put(s.stream, criterionLines(s.report, s.shown, kCriteria - 1));
  s.shown = kCriteria;
}

void showDoing(const Session& s, const std::string& what) {
  put(s.doing, what + "\n");
}

double callLimit(const Session& s) {
  return s.hung ? kCallLimitAfterHangMs : kCallLimitMs;
}

CallSeen seenBy(const Session& s, Criterion current) {
  return {s.report.lang,
          current,
          callLimit(s),
          s.held,
          s.plain.command.empty() ? "" : s.plain.command.back(),
          s.firstMet};
}

bool fileOnCriteria(Session& s, Criterion current, const CallFault& f) {
  if (f.printed.found && !f.printedAgain) {
    filePrinted(s, f.printed.breaks, f.printed);
  }
  if (f.ended.found) {
    // A sanitizer's report has no short form: it is told in both.
    if (!f.again && f.ended.breaks != current) {
      if (f.told.empty()) {
        failOn(s.report, f.ended.breaks, f.ended);
      } else {
        fail(s.report, f.ended.breaks, f.told);
      }
    }
    fileEnding(s, current, f);
  }
  fileEffects(s, f);
  return f.readable;
}

bool fileOnCurrent(Session& s, Criterion current, const CallFault& f) {
  if (f.printedAgain) {
    leaveNotChecked(s.report, current, f.printed.sentence);
  } else if (f.printed.found) {
    filePrinted(s, current, f.printed);
  }
  if (f.ended.found) {
    fileEnding(s, current, f);
  }
  fileEffects(s, f);
  return f.readable;
}

}  // namespace judge
