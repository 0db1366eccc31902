/*
 * Keeps one finding per criterion and turns the findings into a text report or a JSON object.
 * Checks record results through fail, pass, skip and the leave functions, which find their slot
 * with at. All but fail act only on a finding that is still kNotRun, so the order of calls
 * matters: a pass after a fail changes nothing, while a fail after a pass takes over. The output
 * side then reads the findings in index order and uses inPart to drop criteria outside the
 * report's part.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "criteria.h"
#include "json_text.h"

namespace judge {

namespace {

// A figure, or null where there is none. The program's speedup is what the
// routine's process printed, so it may be inf or nan, which JSON cannot hold.
std::string number(double x) {
  // The Report fields for speedups and capacity start at -1 for "not measured", so a negative
  // figure comes out as null too.
  if (!std::isfinite(x) || x < 0) {
    return "null";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", x);
  return text;
}

}  // namespace

// Has no default case, so a compiler that warns about unhandled enumerators can point out a state
// added later. json turns kNotRun into kFail before it calls this.
const char* statusName(Status s) {
  switch (s) {
    case Status::kPass:
      return "pass";
    case Status::kFail:
      return "fail";
    case Status::kSkip:
      return "skip";
    case Status::kNotJudged:
      return "not_judged";
    case Status::kNotChecked:
      return "not_checked";
    case Status::kNotApplicable:
      return "not_applicable";
    case Status::kNotRun:
      break;
  }
  return "not_run";
}

namespace {

// The default covers kSkip, and kNotRun as well, which criterionLines filters out before it asks
// for a word.
Sentence statusWord(Status s) {
  switch (s) {
    case Status::kPass:
      return Sentence::kPass;
    case Status::kFail:
      return Sentence::kFail;
    case Status::kNotJudged:
      return Sentence::kNotJudged;
    case Status::kNotChecked:
      return Sentence::kNotCheckedWord;
    case Status::kNotApplicable:
      return Sentence::kNotApplicableWord;
    default:
      return Sentence::kSkip;
  }
}

// The criteria that the part checks.
bool inPart(const Report& r, int i) {
  // With "timed" both sides must be true, so only timed criteria match. Any other value but "all",
  // such as "untimed", makes the left side false and picks the criteria that are not timed.
  return r.part == "all" ||
         (r.part == "timed") == timed(static_cast<Criterion>(i));
}

const CriterionRow& rowAt(int i) { return rowOf(static_cast<Criterion>(i)); }

// Whether the sequence at s[i] of length len is a C1 control (U+0080 to
// U+009F), which some terminals obey as they do ESC.
bool c1(const std::string& s, std::size_t i, std::size_t len) {
  // UTF-8 writes U+0080 to U+009F as the bytes c2 80 to c2 9f. The second byte decides: c2 9b is a
  // control, c2 a0 (a no-break space) is not.
  return len == 2 && static_cast<unsigned char>(s[i]) == 0xc2 &&
         static_cast<unsigned char>(s[i + 1]) < 0xa0;
}

// Taking an unsigned char keeps the value within 0 to 255, so the result is four characters, as in
// \x1b for ESC, and fits code with its final null.
void hexByte(std::string& out, unsigned char b) {
  char code[8];
  std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(b));
  out += code;
}

// Puts four blanks before each line and ends the text with a line break: "a\nb" becomes "    a\n
// b\n". A final line break gets no blanks after it. An empty log would still give four blanks, so
// criterionLines calls this only when there is a log.
std::string indented(const std::string& log) {
  std::string out = "    ";
  for (std::size_t i = 0; i < log.size(); ++i) {
    out += log[i];
    if (log[i] == '\n' && i + 1 < log.size()) {
      out += "    ";
    }
  }
  if (!log.empty() && log.back() != '\n') {
    out += '\n';
  }
  return out;
}

}  // namespace

std::string printable(const std::string& s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range tests below.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '\n' || (b >= 0x20 && b < 0x7f)) {
      out += s[i++];
    } else if (b == '\r') {
      out += "\\r";
      ++i;
    } else if (b == '\t') {
      out += "\\t";
      ++i;
    } else if (const std::size_t len = utf8SequenceAt(s, i);
               b >= 0x80 && len > 0 && !c1(s, i, len)) {
      out.append(s, i, len);
      i += len;
    } else {
      // Only one byte is consumed here, so after a malformed start the scan resumes at the very
      // next byte and valid text that follows is kept.
      hexByte(out, b);
      ++i;
    }
  }
  return out;
}

// The enumerator's value is the index into findings, so the Criterion values must run from 0 to
// kCriteria - 1 in report order.
Finding& at(Report& r, Criterion id) {
  return r.findings[static_cast<int>(id)];
}

const char* idName(Criterion id) { return rowOf(id).id; }

void fail(Report& r, Criterion id, const std::string& sentence,
          const std::string& log) {
  Finding& c = at(r, id);
  // Replaces any state other than kFail, even a pass or a skip, together with its sentence.
  if (c.status != Status::kFail) {
    c.status = Status::kFail;
    c.sentence = sentence;
  }
  if (!log.empty()) {
    c.log += log;
    // Ends each piece with a line break so that the next one starts on its own line: logs "a" and
    // "b" from two calls give "a\nb\n".
    if (c.log.back() != '\n') {
      c.log += '\n';
    }
  }
}

void pass(Report& r, Criterion id) {
  Finding& c = at(r, id);
  if (c.status == Status::kNotRun) {
    c.status = Status::kPass;
  }
}

void skip(Report& r, Criterion id, const std::string& sentence) {
  Finding& c = at(r, id);
  if (c.status == Status::kNotRun) {
    c.status = Status::kSkip;
    c.sentence = sentence;
  }
}

void leaveUnjudged(Report& r, Criterion id, const std::string& sentence) {
  Finding& c = at(r, id);
  if (c.status == Status::kNotRun) {
    c.status = Status::kNotJudged;
    c.sentence = sentence;
  }
}

void leaveNotChecked(Report& r, Criterion id, const std::string& sentence) {
  Finding& c = at(r, id);
  if (c.status == Status::kNotRun) {
    c.status = Status::kNotChecked;
    c.sentence = sentence;
  }
}

void leaveNotApplicable(Report& r, Criterion id, const std::string& sentence) {
  Finding& c = at(r, id);
  if (c.status == Status::kNotRun) {
    c.status = Status::kNotApplicable;
    c.sentence = sentence;
  }
}

// Looks at the findings without regard to the part. A finding still at kNotRun does not make the
// result false.
bool passed(const Report& r) {
  for (const Finding& c : r.findings) {
    if (c.status == Status::kFail || c.status == Status::kNotChecked) {
      return false;
    }
  }
  return true;
}

int notJudged(const Report& r) {
  int count = 0;
  for (int i = 0; i < kCriteria; ++i) {
    count += inPart(r, i) && r.findings[i].status == Status::kNotJudged ? 1 : 0;
  }
  return count;
}

std::string criterionLines(const Report& r, int from, int through) {
  std::string out;
  // Clamps the range at both ends, so a caller may pass bounds outside the criteria.
  for (int i = std::max(from, 0); i <= through && i < kCriteria; ++i) {
    const Finding& c = r.findings[i];
    if (!inPart(r, i) || c.status == Status::kNotRun) {
      continue;
    }
    out +=
        say(r.lang, statusWord(c.status)) + "  " + say(r.lang, rowAt(i).title);
    out += c.sentence.empty() ? "\n" : ": " + printable(c.sentence) + "\n";
    if (!c.log.empty()) {
      out += indented(printable(c.log));
    }
  }
  return out;
}

// A criterion outside the part counts as settled although criterionLines gives it no line, so
// waiting for index i is not held up by one that is not going to run.
bool settled(const Report& r, int i) {
  return !inPart(r, i) || r.findings[i].status != Status::kNotRun;
}

// The cases are tried by weight: unchecked, then failed, then not judged, then all passed. With
// ten criteria run, two failed and one unchecked, the first case applies and gets 2, 10 and 1. The
// total takes in skipped, unjudged and not applicable criteria, but none still at kNotRun.
std::string verdictLine(const Report& r) {
  int failed = 0;
  int unchecked = 0;
  int checked = 0;
  for (int i = 0; i < kCriteria; ++i) {
    const Finding& c = r.findings[i];
    if (inPart(r, i) && c.status != Status::kNotRun) {
      ++checked;
      failed += c.status == Status::kFail ? 1 : 0;
      unchecked += c.status == Status::kNotChecked ? 1 : 0;
    }
  }
  const int unjudged = notJudged(r);
  // One check left out, or not judged, is said in the singular: "otra no
  // se pudo revisar", never "otras 1 no se pudieron".
  const std::string line =
      unchecked > 0 ? sayCount(r.lang, Sentence::kSomeFailNotChecked,
                               static_cast<unsigned long>(unchecked),
                               {std::to_string(failed), std::to_string(checked),
                                std::to_string(unchecked)})
      : failed > 0  ? say(r.lang, Sentence::kSomeFail,
                          {std::to_string(failed), std::to_string(checked)})
      : unjudged == 1
          ? say(r.lang, Sentence::kOneNotJudged, {std::to_string(checked)})
      : unjudged > 0 ? say(r.lang, Sentence::kSomeNotJudged,
                           {std::to_string(unjudged), std::to_string(checked)})
                     : say(r.lang, Sentence::kAllPass);
  return line + "\n";
}

std::string text(const Report& r) {
  return criterionLines(r, 0, kCriteria - 1) + verdictLine(r);
}

std::string json(const Report& r) {
  std::string out = "{\"seed\": " + std::to_string(r.seed) +
                    ", \"lang\": " + jsonString(languageWords(r.lang).code) +
                    ", \"part\": " + jsonString(r.part) +
                    ", \"routine\": " + jsonString(r.routine) +
                    ", \"criteria\": [";
  bool first = true;
  for (int i = 0; i < kCriteria; ++i) {
    const Finding& c = r.findings[i];
    if (!inPart(r, i)) {
      continue;
    }
    // A criterion that a failure before it kept from running fails too: a
    // routine passes only what was shown to hold.
    const Status s = c.status == Status::kNotRun ? Status::kFail : c.status;
    // The std::string around the separator is needed because two C string literals cannot be
    // joined with +.
    out += std::string(first ? "" : ", ") +
           "{\"id\": " + jsonString(rowAt(i).id) +
           ", \"name\": " + jsonString(say(r.lang, rowAt(i).title)) +
           ", \"status\": " + jsonString(statusName(s)) +
           ", \"sentence\": " + jsonString(c.sentence) +
           ", \"log\": " + jsonString(c.log) + "}";
    first = false;
  }
  out += "], \"speedup_own\": " + number(r.speedupOwn) +
         ", \"speedup_ref\": " + number(r.speedupRef) +
         ", \"capacity\": " + number(r.capacity) + ", \"program\": ";
  // The program's finding is shown a second time, next to its speedup. The kNotRun mapping is
  // repeated so that this status agrees with the one in the criteria list.
  const Finding& p = r.findings[static_cast<int>(Criterion::kProgram)];
  if (!inPart(r, static_cast<int>(Criterion::kProgram))) {
    out += "null";
  } else {
    const Status s = p.status == Status::kNotRun ? Status::kFail : p.status;
    out += "{\"status\": " + jsonString(statusName(s)) +
           ", \"verdict\": " + jsonString(p.sentence) +
           ", \"speedup\": " + number(r.programSpeedup) + "}";
  }
  return out + "}\n";
}

}  // namespace judge
