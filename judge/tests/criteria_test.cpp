// The table of criteria and the sentences' names: what programs that read
// the judge's reports rely on (judge --describe prints both), held to the
// rules that make them safe to rely on, and the report built from the table.
#include "criteria.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "messages.h"
#include "report.h"

namespace {

using judge::Criterion;
using judge::CriterionRow;
using judge::Part;
using judge::Sentence;

// Lowercase words of letters and digits joined by single underscores.
bool snakeCase(const std::string& s) {
  if (s.empty() || s.front() < 'a' || s.front() > 'z' || s.back() == '_') {
    return false;
  }
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!word && (c != '_' || s[i - 1] == '_')) {
      return false;
    }
  }
  return true;
}

TEST(SentenceNames, EverySentenceHasItsOwnSnakeCaseName) {
  std::set<std::string> seen;
  for (int i = 0; i < static_cast<int>(Sentence::kCount); ++i) {
    const char* name = judge::nameOf(static_cast<Sentence>(i));
    ASSERT_NE(name, nullptr) << "sentence " << i;
    SCOPED_TRACE(name);
    EXPECT_TRUE(snakeCase(name));
    EXPECT_TRUE(seen.insert(name).second) << "named twice";
  }
  EXPECT_STREQ(judge::nameOf(Sentence::kCount), "?");
}

TEST(SentenceNames, TheRuleTellsNamesFromOthers) {
  struct Case {
    const char* name;
    bool snake;
  };
  const Case cases[] = {{"wrong_answer", true},  {"read_past_64", true},
                        {"Wrong", false},        {"wrong__answer", false},
                        {"_wrong", false},       {"wrong_", false},
                        {"wrong-answer", false}, {"", false},
                        {"64_values", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(snakeCase(c.name), c.snake) << c.name;
  }
}

TEST(Criteria, TheBuildsTwoFirstThenOneRowPerCriterionInItsOrder) {
  const std::vector<CriterionRow>& rows = judge::criteria();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(judge::kAllCriteria));
  for (int i = 0; i < judge::kBuildCriteria; ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(rows[i].part, Part::kBuild);
    EXPECT_EQ(rows[i].criterion, Criterion::kCount);
    EXPECT_EQ(rows[i].title, Sentence::kCount);
    EXPECT_TRUE(rows[i].said.empty());
  }
  for (int i = 0; i < judge::kCriteria; ++i) {
    const auto id = static_cast<Criterion>(i);
    const CriterionRow& row = rows[judge::kBuildCriteria + i];
    SCOPED_TRACE(row.id);
    EXPECT_EQ(row.criterion, id);
    EXPECT_EQ(&judge::rowOf(id), &row);
    EXPECT_STREQ(judge::idName(id), row.id);
    EXPECT_NE(row.part, Part::kBuild);
    EXPECT_TRUE(row.built.empty());
  }
  EXPECT_STREQ(rows.front().id, "compiles");
  EXPECT_STREQ(rows[1].id, "no_system_names");
}

TEST(Criteria, IdsTitlesAndSentencesAreEachOnceAndUntimedComesFirst) {
  std::set<std::string> ids;
  std::set<Sentence> titles;
  bool timedSeen = false;
  for (const CriterionRow& row : judge::criteria()) {
    SCOPED_TRACE(row.id);
    EXPECT_TRUE(snakeCase(row.id));
    EXPECT_TRUE(ids.insert(row.id).second) << "id twice";
    EXPECT_GT(row.points, 0);
    EXPECT_FALSE(row.said.empty() && row.built.empty());
    EXPECT_FALSE(timedSeen && row.part != Part::kTimed) << "after a timed one";
    timedSeen = timedSeen || row.part == Part::kTimed;
    if (row.part == Part::kBuild) {
      continue;
    }
    EXPECT_TRUE(titles.insert(row.title).second) << "title twice";
    EXPECT_LT(row.title, Sentence::kCount);
    for (std::size_t k = 0; k < row.said.size(); ++k) {
      EXPECT_LT(row.said[k], Sentence::kCount);
      EXPECT_TRUE(k == 0 || row.said[k - 1] < row.said[k])
          << judge::nameOf(row.said[k]) << ": twice, or out of order";
    }
  }
  EXPECT_TRUE(timedSeen);
}

// Every sentence of the judge's is either one that can decide a criterion,
// and then some row lists it, or one of the few that never do: a sentence
// added for a new fault and left out of the table fails here.
TEST(Criteria, EverySentenceDecidesSomeCriterionOrNone) {
  std::set<Sentence> listed;
  for (const CriterionRow& row : judge::criteria()) {
    listed.insert(row.said.begin(), row.said.end());
    listed.insert(row.title);
  }
  // The report's frame, what a long part says it is doing, and lines of a
  // criterion's log, which back its sentence but are not it; not_run is said by
  // nothing today.
  const std::set<Sentence> never = {Sentence::kParallelismSeed,
                                    Sentence::kParallelismSpeeds,
                                    Sentence::kParallelismGrowth,
                                    Sentence::kParallelismOk,
                                    Sentence::kNotRun,
                                    Sentence::kProgramOk,
                                    Sentence::kRetry,
                                    Sentence::kCheckingUnder,
                                    Sentence::kTimingProcessors,
                                    Sentence::kTimingReference,
                                    Sentence::kTimingTry,
                                    Sentence::kBuiltFrom,
                                    Sentence::kReportIn,
                                    Sentence::kAllPass,
                                    Sentence::kSomeFail,
                                    Sentence::kSomeFailNotChecked,
                                    Sentence::kSomeNotJudged,
                                    Sentence::kOneNotJudged,
                                    Sentence::kPass,
                                    Sentence::kFail,
                                    Sentence::kSkip,
                                    Sentence::kNotJudged,
                                    Sentence::kNotCheckedWord,
                                    Sentence::kNotApplicableWord,
                                    Sentence::kJudgeFrames};
  // Nor does any text after the sentences, the cases' names and their words.
  const int texts = static_cast<int>(Sentence::kCaseOnlyMask);
  for (int i = 0; i < static_cast<int>(Sentence::kCount); ++i) {
    const auto s = static_cast<Sentence>(i);
    SCOPED_TRACE(judge::nameOf(s));
    EXPECT_NE(listed.count(s) > 0, never.count(s) > 0 || i >= texts);
  }
}

// The ids of the criteria that the report of part lists, in order.
std::vector<std::string> reportedIds(const std::string& part) {
  judge::Report r;
  r.part = part;
  const std::string j = judge::json(r);
  std::vector<std::string> ids;
  const std::string key = "{\"id\": \"";
  for (std::size_t at = j.find(key); at != std::string::npos;
       at = j.find(key, at + 1)) {
    const std::size_t from = at + key.size();
    ids.push_back(j.substr(from, j.find('"', from) - from));
  }
  return ids;
}

TEST(Criteria, EachPartReportsTheTablesCriteriaOfThatPartInOrder) {
  for (const char* part : {"all", "untimed", "timed"}) {
    SCOPED_TRACE(part);
    std::vector<std::string> want;
    for (const CriterionRow& row : judge::criteria()) {
      const bool in = row.part != Part::kBuild &&
                      (std::string(part) == "all" ||
                       std::string(part) == judge::partName(row.part));
      if (in) {
        want.emplace_back(row.id);
      }
    }
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(reportedIds(part), want);
  }
  EXPECT_TRUE(judge::timed(Criterion::kParallelism));
  EXPECT_TRUE(judge::timed(Criterion::kProgram));
  EXPECT_FALSE(judge::timed(Criterion::kNoMemoryError));
}

// The ids of judge/routine_check/states.json, in its order: the one list of
// the states that a criterion can have, which the grader and the schema read
// too.
std::vector<std::string> listedStates() {
  std::ifstream in(BUSCAR_STATES_JSON);
  std::stringstream text;
  text << in.rdbuf();
  const std::string j = text.str();
  std::vector<std::string> ids;
  const std::string key = "{\"id\": \"";
  for (std::size_t at = j.find(key); at != std::string::npos;
       at = j.find(key, at + 1)) {
    const std::size_t from = at + key.size();
    ids.push_back(j.substr(from, j.find('"', from) - from));
  }
  return ids;
}

TEST(States, TheJudgesStatusesAreTheListsInItsOrder) {
  std::vector<std::string> own;
  for (int i = static_cast<int>(judge::Status::kPass);
       i <= static_cast<int>(judge::Status::kNotApplicable); ++i) {
    own.emplace_back(judge::statusName(static_cast<judge::Status>(i)));
  }
  EXPECT_EQ(own, listedStates());
  EXPECT_STREQ(judge::statusName(judge::Status::kNotRun), "not_run");
}

}  // namespace
