// What the judge found about one routine: one result per criterion, in a
// fixed order, with the sentence for the routine's author and the text that
// backs it; and the ways to show it, as a report for people and as JSON for
// programs such as the class grader.
#ifndef JUDGE_REPORT_H
#define JUDGE_REPORT_H

#include <cstdint>
#include <string>

#include "criteria.h"
#include "messages.h"

namespace judge {

// kSkip: this build cannot check it (a sanitizer the compiler lacks);
// kNotJudged: this machine could not judge it now (too few free processors,
// a runtime that cannot start), which is neither a pass nor a fault, and
// another try may judge it; kNotChecked: a fault of the routine's, told
// under another criterion, kept it from being checked, and it earns
// nothing; kNotApplicable: only a routine with threads can meet it, and this
// one started none, so it earns nothing and fails nothing of its own. After
// kNotRun, the states of judge/routine_check/states.json, in its order (the
// judge's tests hold the two equal).
enum class Status {
  kNotRun,
  kPass,
  kFail,
  kSkip,
  kNotJudged,
  kNotChecked,
  kNotApplicable
};

struct Finding {
  Status status = Status::kNotRun;
  std::string sentence;  // for the author; empty when it passed
  std::string log;       // what backs the sentence: a sanitizer's report,
                         // the output quoted, the figures
};

struct Report {
  Lang lang = Lang::kEn;
  std::uint64_t seed = 0;
  std::string part;     // "all", "untimed" or "timed"
  std::string routine;  // as the build recorded it
  Finding findings[kCriteria];
  double speedupOwn = -1;      // -1 while not measured
  double speedupRef = -1;      // -1 while not measured
  double programSpeedup = -1;  // test 2's, as the program printed it
  double capacity = -1;        // eight plain scans at once against one
                               // alone, on the judge's processors; -1
                               // while not measured
};

Finding& at(Report& r, Criterion id);

// The state's id in reports (judge/routine_check/states.json's): "pass",
// "not_checked", ...; "not_run" for kNotRun, which no report holds.
const char* statusName(Status s);

// The criterion's id in results files ("answers", "no_race", ...).
const char* idName(Criterion id);

// Fails id with sentence, unless it has failed already: the first fault
// found is the one reported. Extra text goes to its log either way.
void fail(Report& r, Criterion id, const std::string& sentence,
          const std::string& log = "");

// Passes id unless it has failed or been skipped.
void pass(Report& r, Criterion id);

void skip(Report& r, Criterion id, const std::string& sentence);

// Marks id not judged on this machine, unless it has a status already.
void leaveUnjudged(Report& r, Criterion id, const std::string& sentence);

// Marks id not checked because of a fault told elsewhere, unless it has a
// status already.
void leaveNotChecked(Report& r, Criterion id, const std::string& sentence);

// Marks id not applicable, unless it has a status already.
void leaveNotApplicable(Report& r, Criterion id, const std::string& sentence);

// s as a terminal may show it: line breaks kept, every other control
// character (C0, DEL, C1) and every byte that is not UTF-8 written out as
// \r, \t or \xNN, so that no quoted output can move the cursor, recolour
// or redraw a line of the report.
std::string printable(const std::string& s);

// The report for people, in the report's language, quoted text printable:
// the criteria's lines (criterionLines over them all), then verdictLine.
std::string text(const Report& r);

// The lines of the criteria of the report's part from index from to index
// through (report order, both included), as text shows them: a criterion
// still not run has none.
std::string criterionLines(const Report& r, int from, int through);

// Whether the criterion at index i (report order) has its line settled: it
// is outside the report's part, or it has been run.
bool settled(const Report& r, int i);

// The report's last sentence, with its line break: the routine passes, fails
// some of the checks, or is not judged to the end.
std::string verdictLine(const Report& r);

// The report as one JSON object.
std::string json(const Report& r);

// Whether no criterion failed or was left not checked.
bool passed(const Report& r);

// The criteria of the report's part that this machine could not judge.
int notJudged(const Report& r);

}  // namespace judge

#endif
