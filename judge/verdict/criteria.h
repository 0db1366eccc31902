// The criteria that a routine is judged on, in one table, in the order in
// which every report shows them: the build's two, which build_routine.py
// decides before the judge runs, then the judge's, in the order of
// Criterion. Each row holds all that the judge and the programs that read
// its reports (the class grader, through judge --describe) need to know of
// a criterion: its id, the part that decides it, its default points, its
// title in the judge's report and the sentences that can fail it, skip it
// or leave it not judged.
#ifndef JUDGE_CRITERIA_H
#define JUDGE_CRITERIA_H

#include <string>
#include <vector>

#include "messages.h"

namespace judge {

// The criteria, in the order in which they are checked and shown.
enum class Criterion {
  kAnswers,
  kThreads,
  kFailedStarts,
  kValuesReadOnly,
  kWritesNothing,
  kNoHang,
  kNoRace,
  kNoMemoryError,
  kParallelism,
  kProgram,
  kCount
};

constexpr int kCriteria = static_cast<int>(Criterion::kCount);

// What decides a criterion: the routine's build, or a part of the judge's.
enum class Part { kBuild, kUntimed, kTimed };

struct CriterionRow {
  const char* id;       // in reports and results files: "answers", ...
  Part part;            // the run that decides it
  Criterion criterion;  // the judge's id for it; kCount for the build's
  int points;           // its default points (grader/points.default.ini)
  Sentence title;       // its name in the judge's report; kCount for the
                        // build's, which the judge's report does not show
  std::vector<Sentence> said;      // the judge's sentences that can fail it,
                                   // skip it or leave it not judged: each
                                   // one that a finding's sentence can be
                                   // made of, leads and embedded parts alike
  std::vector<const char*> built;  // build_routine.py's sentences (their
                                   // keys) that can fail it, for the build's;
                                   // its tests hold them to that file's
};

constexpr int kBuildCriteria = 2;
constexpr int kAllCriteria = kBuildCriteria + kCriteria;

// Every criterion, the build's first, in the order of the reports.
const std::vector<CriterionRow>& criteria();

// The row of the judge's criterion id.
const CriterionRow& rowOf(Criterion id);

// The part as --describe names it: "build", "untimed" or "timed".
const char* partName(Part part);

// Whether the timed part decides id.
bool timed(Criterion id);

// The table as JSON, the array of --describe's "criteria": each row's id,
// part, points and its sentences' names.
std::string criteriaJson();

}  // namespace judge

#endif
