// The judge's own pieces that need no routine: its sentences in both
// languages, the judging of the program's output, the report's JSON and
// text, the values drawn for the timed calls, and the cleaning up after a
// child that leaves a process behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "criteria.h"
#include "draws.h"
#include "expected_output.h"
#include "messages.h"
#include "program_output.h"
#include "program_run.h"
#include "report.h"
#include "runner_process.h"
#include "session.h"
#include "session_text.h"
#include "timing_values.h"

namespace {

using judge::Lang;
using judge::Sentence;

// Gathers markers from {0} to {9}, one digit each, so "{10}" would not be found. A multiset
// ignores order, which a translation may change, yet still counts repeats: "{0} {1} {0}" and "{0}
// {0} {1}" match, while "{0} {1}" differs from both.
std::multiset<std::string> placeholders(const char* text) {
  std::multiset<std::string> found;
  for (const char* p = text; *p != '\0'; ++p) {
    // The tests run left to right and stop at the first that fails, so a '{' at the very end of
    // the text meets the terminator at p[1] and p[2] is not read.
    if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
      found.insert(std::string(p, 3));
    }
  }
  return found;
}

// Every sentence is in Spanish, with the placeholders of its English: a
// catalogue's gap would be said in English, and the course speaks Spanish.
TEST(Messages, EverySentenceInBothLanguagesWithTheSamePlaceholders) {
  // The Spanish is read straight from its table rather than through wording or say, so that an
  // entry left out shows as a null or empty string instead of being covered by the English. Only
  // form 0 of each sentence is compared.
  const judge::LanguageWords& es = judge::languageWords(Lang::kEs);
  for (int i = 0; i < static_cast<int>(Sentence::kCount); ++i) {
    const auto id = static_cast<Sentence>(i);
    SCOPED_TRACE(judge::nameOf(id));
    const char* spanish = es.words[i][0];
    // This has to be an ASSERT: placeholders walks the pointer below and cannot take a null.
    ASSERT_NE(spanish, nullptr);
    EXPECT_STRNE(judge::wording(Lang::kEn, id), "");
    EXPECT_STRNE(spanish, "");
    EXPECT_EQ(placeholders(judge::wording(Lang::kEn, id)),
              placeholders(spanish));
  }
  EXPECT_STREQ(judge::nameOf(Sentence::kWrongAnswer), "wrong_answer");
  EXPECT_STREQ(judge::nameOf(Sentence::kCount), "?");
}

// A Spanish report has no English word in a criterion's name, and the
// report and the criteria's table name the same criteria.
TEST(Messages, EveryCriterionIsNamedInEachLanguage) {
  for (const judge::CriterionRow& row : judge::criteria()) {
    if (row.title == Sentence::kCount) {
      continue;  // the build's, named by the grader
    }
    SCOPED_TRACE(row.id);
    // A title missing in Spanish would fall back to the English one, and the two would then be
    // equal, so a plain inequality is enough to find the gap.
    EXPECT_NE(judge::say(Lang::kEn, row.title),
              judge::say(Lang::kEs, row.title));
  }
}

TEST(Messages, FillsPlaceholdersByPosition) {
  EXPECT_EQ(judge::say(Lang::kEn, Sentence::kTooManyStarts, {"65536"}),
            "buscar asked for 65536 thread starts in one call, where eight are "
            "enough; start each worker once, and after a failed start start no "
            "other: join those already started and scan every mask in the "
            "calling thread.");
  // This sentence is an opening clause, and its final comma and space belong to the wording:
  // whatever follows is joined on directly.
  EXPECT_EQ(judge::say(Lang::kEs, Sentence::kOnCase, {"el ejemplo", "5"}),
            "en el caso 'el ejemplo' (n = 5), ");
}

// A plural sentence takes its form from the count, by each language's rule.
TEST(Messages, SaysAPluralSentenceInTheFormOfItsCount) {
  // The count goes in twice, as a number that picks the form and as text for a placeholder. With 1
  // the Spanish says "otra" and leaves the text "1" unused; with 3 it says "otras 3".
  EXPECT_EQ(
      judge::sayCount(Lang::kEs, Sentence::kSomeFailNotChecked, 1,
                      {"2", "8", "1"}),
      "La rutina falla 2 de 8 pruebas, y otra no se pudo revisar por eso.");
  EXPECT_EQ(judge::sayCount(Lang::kEs, Sentence::kSomeFailNotChecked, 3,
                            {"2", "8", "3"}),
            "La rutina falla 2 de 8 pruebas, y otras 3 no se pudieron revisar "
            "por eso.");
  EXPECT_EQ(judge::sayCount(Lang::kEn, Sentence::kSomeFailNotChecked, 0,
                            {"2", "8", "0"}),
            "The routine fails 2 of 8 checks, and 0 more could not be checked "
            "because of that.");
  // An id past the last sentence gives "?", as nameOf does, even with no texts to fill in.
  EXPECT_EQ(judge::sayCount(Lang::kEn, Sentence::kCount, 1, {}), "?");
}

// In these rows a null pointer means that the variable is unset and "" that it is set but empty.
// The reader must pass over both: with LC_ALL "" and LC_MESSAGES en_US.UTF-8, English wins over
// the "es" in LANG.
struct LangCase {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  Lang want;
};

class LanguageFromEnvironment : public ::testing::TestWithParam<LangCase> {};

// The test's one thread changes the environment.
void setOrUnset(const char* name, const char* value) {
  if (value == nullptr) {
    // Removing the variable, rather than skipping it, clears what an earlier row or the shell that
    // started the tests had put there.
    unsetenv(name);  // NOLINT(concurrency-mt-unsafe)
  } else {
    setenv(name, value, 1);  // NOLINT(concurrency-mt-unsafe)
  }
}

TEST_P(LanguageFromEnvironment, TheFirstThatIsSetDecides) {
  const LangCase& c = GetParam();
  // All three are written for every row, because any one left over from outside could decide the
  // language in place of the row's own values.
  setOrUnset("LC_ALL", c.lcAll);
  setOrUnset("LC_MESSAGES", c.lcMessages);
  setOrUnset("LANG", c.lang);
  EXPECT_EQ(judge::langFromEnvironment(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LanguageFromEnvironment,
    ::testing::Values(LangCase{nullptr, nullptr, "es_CL.UTF-8", Lang::kEs},
                      LangCase{nullptr, nullptr, "en_GB.UTF-8", Lang::kEn},
                      LangCase{nullptr, "es_ES", "en_US", Lang::kEs},
                      LangCase{"", "en_US.UTF-8", "es", Lang::kEn},
                      // A locale that names neither language: the default,
                      // whatever comes after it.
                      LangCase{"C", nullptr, "en_US.UTF-8", Lang::kEs},
                      LangCase{"fr_FR.UTF-8", nullptr, nullptr, Lang::kEs},
                      LangCase{nullptr, nullptr, nullptr, Lang::kEs}));

// A passing run's output, with times and speedups as a run prints them.
std::string passingRun(int k) {
  using namespace expected;
  // Test 2 gets k - 1 tries at a low speedup and then one that is high enough. With k = 3 that is
  // two lines of 1.203940 and one of 2.562712.
  std::string test2;
  for (int i = 1; i < k; ++i) {
    test2 += parLine("812", "1.203940");
  }
  test2 += parLine("590", "2.562712");
  return kTest1 + kSeparator + kTest2Header + seqLine("1510") +
         seqLine("1512") + kTest2Parallel + test2 + kTest2Passed + kSeparator +
         kTest3Header + kSubset + seqLine("3") + kSubset + seqLine("2") +
         kTest3Parallel + parLine("4500", "0.000444") + kTest3End;
}

// The speedup expected is that of test 2's last try, whatever number of slower tries came before
// it, and not the 0.000444 that test 3 prints later in the same output.
TEST(ProgramOutput, PassesWhateverTheTimesAndTheNumberOfTries) {
  for (int k = 1; k <= 5; ++k) {
    const judge::ProgramVerdict v = judge::judgeProgram(passingRun(k), "", 0);
    EXPECT_TRUE(v.passed) << k << " tries; line " << v.line << ": " << v.got;
    EXPECT_DOUBLE_EQ(v.speedup, 2.562712);
  }
}

TEST(ProgramOutput, NamesTheFirstLineThatDiffers) {
  std::string out = passingRun(1);
  // The extra line goes in just before an expected one, so the verdict must give the insertion as
  // what it got and the line pushed down as what it wanted. An otherwise good run with a stray
  // line is no speed miss either.
  out.insert(out.find("test 1 aprobado\n"), "debug: worker 3\n");
  const judge::ProgramVerdict v = judge::judgeProgram(out, "", 0);
  EXPECT_FALSE(v.passed);
  EXPECT_FALSE(v.speedMiss);
  EXPECT_EQ(v.line, 4);
  EXPECT_EQ(v.got, "debug: worker 3");
  EXPECT_EQ(v.want, "test 1 aprobado");
}

TEST(ProgramOutput, FailsOnStandardErrorOrAnEarlyEndEvenWithStatusZero) {
  // The output here is complete and the status is zero, so the single line on standard error is
  // all that can fail the run.
  EXPECT_FALSE(judge::judgeProgram(passingRun(1), "x\n", 0).passed);
  // Cutting by characters stops the output well before test 3. The verdict must still carry a line
  // number, so that the report can say where the output ended.
  const std::string cut = passingRun(1).substr(0, 120);
  const judge::ProgramVerdict v = judge::judgeProgram(cut, "", 0);
  EXPECT_FALSE(v.passed);
  EXPECT_GT(v.line, 0);
}

TEST(ProgramOutput, TellsASpeedMissFromOtherFailures) {
  using namespace expected;
  std::string out = kTest1 + kSeparator + kTest2Header + seqLine("1510") +
                    seqLine("1512") + kTest2Parallel;
  // Five tries all stay at a low speedup, and the output stops there. Both verdicts below get this
  // same output and the same status 1; only the text on standard error differs, so that text is
  // what separates a slow routine from a wrong one.
  for (int i = 0; i < 5; ++i) {
    out += parLine("1400", "1.080000");
  }
  EXPECT_TRUE(judge::judgeProgram(out, kTest2Exhausted, 1).speedMiss);
  EXPECT_FALSE(
      judge::judgeProgram(out, "La solucion debio ser 0, no 3\n", 1).speedMiss);
}

TEST(Report, JsonHoldsAnyOutputAsValidText) {
  judge::Report r;
  r.part = "untimed";
  r.routine = "Muñoz \"José\".cpp";
  // The nul is appended as a character because a string built from a literal alone would end at
  // it, and the "!" after it proves that the text goes on past the nul.
  judge::fail(r, judge::Criterion::kWritesNothing, "printed",
              std::string("bad \xff byte, tab\t, bell\a, nul") + '\0' + "!");
  const std::string j = judge::json(r);
  EXPECT_NE(j.find("\"routine\": \"Muñoz \\\"José\\\".cpp\""),
            std::string::npos);
  // The byte ff cannot occur in UTF-8 and becomes U+FFFD, written ef bf bd, while the valid ñ and
  // é of the routine's name pass through unchanged. Control characters come out as JSON escapes.
  EXPECT_NE(j.find("bad \xef\xbf\xbd byte, tab\\t, bell\\u0007, nul\\u0000!"),
            std::string::npos);
  // The report is of the untimed part, so the timed criterion's id must not appear anywhere in it.
  EXPECT_EQ(j.find("parallelism"), std::string::npos);
  EXPECT_NE(j.find("\"program\": null"), std::string::npos);
}

struct Shown {
  const char* raw;
  const char* shown;
};

class PrintableText : public ::testing::TestWithParam<Shown> {};

TEST_P(PrintableText, NoControlCharacterReachesTheTerminal) {
  EXPECT_EQ(judge::printable(GetParam().raw), GetParam().shown);
}

// Newlines and valid printable UTF-8 stay; other control characters become visible escapes. The
// bytes c2 9b are valid UTF-8 too, but for a control character that terminals may take as the
// start of a command, so they are escaped as well. That literal is split before "2K" because a hex
// escape takes in every hex digit that follows, and the 2 would join it.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintableText,
    ::testing::Values(
        Shown{"\rPASS  answers\n", "\\rPASS  answers\n"},
        Shown{"\x1b[2K\x1b[32mPASS\x7f", "\\x1b[2K\\x1b[32mPASS\\x7f"},
        Shown{"tab\tbell\a\x01", "tab\\tbell\\x07\\x01"},
        Shown{"Mu\xc3\xb1oz \xe2\x9c\x93", "Mu\xc3\xb1oz \xe2\x9c\x93"},
        Shown{"c1 \xc2\x9b"
              "2K, latin-1 \xe9",
              "c1 \\xc2\\x9b"
              "2K, latin-1 \\xe9"},
        Shown{"lines\nkept\n", "lines\nkept\n"}));

// Quoted output could pose as the report's own lines: a raw carriage return would put "PASS" over
// the start of a line. Both the sentence and the log must therefore come out escaped.
TEST(Report, TextShowsQuotedOutputEscapedAndKeepsItsLines) {
  judge::Report r;
  r.part = "untimed";
  judge::fail(r, judge::Criterion::kWritesNothing, "printed \"\rPASS\"",
              "\rPASS  no hang\nsecond\x1b[A\n");
  const std::string t = judge::text(r);
  EXPECT_EQ(t.find('\r'), std::string::npos);
  EXPECT_EQ(t.find('\x1b'), std::string::npos);
  EXPECT_NE(t.find("printed \"\\rPASS\""), std::string::npos);
  // Each line of the log is indented by four spaces, the second as well as the first, which sets
  // it apart from the report's own lines. The newline between them is kept as a real one.
  EXPECT_NE(t.find("    \\rPASS  no hang\n    second\\x1b[A\n"),
            std::string::npos);
}

TEST(Report, JsonHoldsFiguresThatJsonCannotWriteAsNull) {
  judge::Report r;
  r.part = "timed";
  r.speedupOwn = 2.5;
  // JSON has no way to write NaN or infinity, and one such figure would make the whole report
  // unreadable to a parser. The finite 2.5 beside them shows that ordinary figures still come out,
  // with three decimals.
  r.speedupRef = std::numeric_limits<double>::quiet_NaN();
  r.programSpeedup = std::numeric_limits<double>::infinity();
  judge::pass(r, judge::Criterion::kProgram);
  const std::string j = judge::json(r);
  EXPECT_NE(j.find("\"speedup_own\": 2.500"), std::string::npos);
  EXPECT_NE(j.find("\"speedup_ref\": null"), std::string::npos);
  EXPECT_NE(j.find("\"speedup\": null"), std::string::npos);
  // These two look through the whole text, names and sentences included, so a key added to the
  // report with "inf" or "nan" inside it would fail here too.
  EXPECT_EQ(j.find("inf"), std::string::npos);
  EXPECT_EQ(j.find("nan"), std::string::npos);
}

TEST(Report, TheFirstFaultFoundIsTheOneReported) {
  judge::Report r;
  judge::fail(r, judge::Criterion::kAnswers, "first");
  judge::fail(r, judge::Criterion::kAnswers, "second");
  // A later pass must not clear a fault: several checks may reach the same criterion, and the
  // first failure has to hold whatever they find afterwards.
  judge::pass(r, judge::Criterion::kAnswers);
  EXPECT_EQ(judge::at(r, judge::Criterion::kAnswers).sentence, "first");
  EXPECT_EQ(judge::at(r, judge::Criterion::kAnswers).status,
            judge::Status::kFail);
  EXPECT_FALSE(judge::passed(r));
}

// Of eight criteria, the first few fail, the next are not checked, the next are not judged and the
// rest pass. The three counts must add up to at most 8.
struct CountsSaid {
  int failed;
  int notChecked;
  int notJudged;
  const char* en;
  const char* es;
};

class VerdictLine : public ::testing::TestWithParam<CountsSaid> {};

// The closing line counts in the singular where one is counted, in both
// languages: "otra no se pudo revisar", never "otras 1 no se pudieron".
TEST_P(VerdictLine, CountsInTheRightNumber) {
  const CountsSaid& c = GetParam();
  using C = judge::Criterion;
  // Eight ids, to match the "of 8" in each expected line. The loop below hands out states by
  // position: for the counts 1, 3, 0 the first fails, the next three are not checked and the last
  // four pass.
  const C ids[] = {C::kAnswers,        C::kThreads,       C::kFailedStarts,
                   C::kValuesReadOnly, C::kWritesNothing, C::kNoHang,
                   C::kNoRace,         C::kNoMemoryError};
  for (const judge::Lang lang : {judge::Lang::kEn, judge::Lang::kEs}) {
    judge::Report r;
    r.part = "untimed";
    r.lang = lang;
    for (int k = 0; k < 8; ++k) {
      if (k < c.failed) {
        judge::fail(r, ids[k], "f");
      } else if (k < c.failed + c.notChecked) {
        judge::leaveNotChecked(r, ids[k], "n");
      } else if (k < c.failed + c.notChecked + c.notJudged) {
        judge::leaveUnjudged(r, ids[k], "u");
      } else {
        judge::pass(r, ids[k]);
      }
    }
    EXPECT_EQ(judge::verdictLine(r),
              std::string(lang == judge::Lang::kEn ? c.en : c.es) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerdictLine,
    ::testing::Values(
        CountsSaid{1, 1, 0,
                   "The routine fails 1 of 8 checks, and one more could not "
                   "be checked because of that.",
                   "La rutina falla 1 de 8 pruebas, y otra no se pudo "
                   "revisar por eso."},
        CountsSaid{1, 3, 0,
                   "The routine fails 1 of 8 checks, and 3 more could not be "
                   "checked because of that.",
                   "La rutina falla 1 de 8 pruebas, y otras 3 no se "
                   "pudieron revisar por eso."},
        CountsSaid{2, 0, 0, "The routine fails 2 of 8 checks.",
                   "La rutina falla 2 de 8 pruebas."},
        CountsSaid{0, 0, 1,
                   "The routine fails none of the checks, but one of 8 could "
                   "not be judged here: it is not judged to the end.",
                   "La rutina no falla ninguna prueba, pero una de 8 no se "
                   "pudo juzgar aquí: no queda juzgada del todo."},
        CountsSaid{0, 0, 2,
                   "The routine fails none of the checks, but 2 of 8 could "
                   "not be judged here: it is not judged to the end.",
                   "La rutina no falla ninguna prueba, pero 2 de 8 no se "
                   "pudieron juzgar aquí: no queda juzgada del todo."}));

// Whether a non-empty subset sums to 0, by trying every one.
bool zeroByScan(const std::vector<std::int32_t>& v) {
  // One bit of the mask stands for each value, and starting at 1 leaves out the empty subset,
  // which sums to 0 trivially. The work doubles with every value, so callers keep to short lists:
  // 14 values here and 18 for the drawn ones at most.
  const std::uint64_t count = std::uint64_t{1} << v.size();
  for (std::uint64_t mask = 1; mask < count; ++mask) {
    // The sum is 64 bits wide so that 32-bit values cannot wrap to a false 0.
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (((mask >> k) & 1) != 0) {
        sum += v[k];
      }
    }
    if (sum == 0) {
      return true;
    }
  }
  return false;
}

TEST(TimingValues, ZeroSubsetAgreesWithAFullScan) {
  // Narrow spans make zero-sum subsets common, wide ones rare, so both
  // answers come up at every size, odd and even.
  std::mt19937_64 random(7);
  int zeros = 0;
  int free = 0;
  for (int n = 0; n <= 14; ++n) {
    for (const std::int32_t span : {3, 40, 1000, 1 << 30}) {
      for (int trial = 0; trial < 30; ++trial) {
        std::vector<std::int32_t> v(static_cast<std::size_t>(n));
        for (auto& x : v) {
          x = static_cast<std::int32_t>(judge::between(random, -span, span));
        }
        const bool zero = zeroByScan(v);
        // Stopping at the first disagreement is enough to go on: the seed is fixed, so the same
        // values come up again on the next run.
        ASSERT_EQ(judge::hasZeroSubset(v), zero) << "n = " << n;
        (zero ? zeros : free) += 1;
      }
    }
  }
  // These guard the test itself: if the spans or sizes were changed so that nearly all lists gave
  // one answer, a function that always gave it would pass the comparison above.
  EXPECT_GT(zeros, 100);
  EXPECT_GT(free, 100);
}

TEST(TimingValues, FindsZeroSumsThatCrossTheHalvesOrNeedTheExtremes) {
  const std::int32_t big = 2147483647;
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
  // and the minus sign would apply only after the literal was read.
  const std::int32_t small = -2147483647 - 1;
  const std::vector<std::vector<std::int32_t>> zero = {
      {0},
      {5, -5},
      {1, 2, 4, 8, 16, -31},         // every value, across the halves
      {big, big, small, small, 2},   // 64-bit sums: 2*big + 2 == -2*small
      {7, 11, 13, 17, 19, 23, -7}};  // first and last only
  // The last row holds only positive powers of two, so its subset sums run from 1 to 255 and never
  // reach 0.
  const std::vector<std::vector<std::int32_t>> none = {
      {},
      {big, big, big},  // would wrap to a 32-bit 2147483645, not to 0
      {small, small},   // wraps to 0 in 32 bits only
      {1, 2, 4, 8, 16, 32, 64, 128}};
  for (const auto& v : zero) {
    EXPECT_TRUE(judge::hasZeroSubset(v)) << ::testing::PrintToString(v);
  }
  for (const auto& v : none) {
    EXPECT_FALSE(judge::hasZeroSubset(v)) << ::testing::PrintToString(v);
  }
}

TEST(TimingValues, DrawsFreeNonZeroValuesAgainForTheSameSeed) {
  // Two engines with one seed must give the same list, which is what lets a printed seed replay
  // the timed values.
  std::mt19937_64 first(42);
  std::mt19937_64 again(42);
  const auto a = judge::drawFree(first, 18, 1 << 24);
  EXPECT_EQ(a, judge::drawFree(again, 18, 1 << 24));
  EXPECT_NE(a, judge::drawFree(first, 18, 1 << 24));  // each call its own
  ASSERT_EQ(a.size(), 18U);
  for (const std::int32_t x : a) {
    // A zero would be a zero-sum subset all by itself, so a list free of such subsets cannot
    // contain one.
    EXPECT_NE(x, 0);
    EXPECT_LE(x < 0 ? -x : x, 1 << 24);
  }
  EXPECT_FALSE(zeroByScan(a));
}

// Whether process pid is gone, its zombie reaped too.
bool gone(long pid) {
  // Signal 0 sends nothing and only asks whether the process exists. A zombie still counts as
  // existing, and a refusal for lack of permission also returns an error, so only ESRCH proves
  // that the process is gone.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

TEST(Children, NoProcessOfAProgramOutlivesItInAnotherSession) {
  // Without a subreaper, orphans go to another process rather than to this one, which then cannot
  // find and reap them, so the test has nothing to check.
  if (!judge::adoptOrphans()) {
    GTEST_SKIP() << "no child subreaper here (an emulator?)";
  }
  // The shell prints both process ids and exits at once, leaving two sleeps behind. setsid takes
  // the first out of the program's process group, where a signal to the group does not reach it;
  // the second stays in the group. Their output goes to /dev/null so that they do not hold the
  // program's pipes open.
  const judge::ProgramRun run = judge::runProgram(
      {"/bin/sh", "-c",
       "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!; "
       "sleep 300 </dev/null >/dev/null 2>&1 & echo $!"},
      "program", 10000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.status, 0);
  // stol sets at to the position just past the first number; the second call starts on the newline
  // there and skips it as white space.
  std::size_t at = 0;
  const long inSession = std::stol(run.out, &at);
  const long inGroup = std::stol(run.out.substr(at));
  EXPECT_TRUE(gone(inSession)) << inSession;
  EXPECT_TRUE(gone(inGroup)) << inGroup;
}

TEST(Children, EachProgramRunsInAFreshFolderOfItsOwnThatIsRemovedAfter) {
  // The script prints its folder, TMPDIR and a listing, and only then leaves things behind: a
  // file, nested folders and a link to the root, each of which the removal has to deal with.
  const std::string script =
      "pwd; echo \"$TMPDIR\"; ls -A; echo left > leftover; "
      "mkdir -p d/e; ln -s / d/root";
  const judge::ProgramRun first =
      judge::runProgram({"/bin/sh", "-c", script}, "program", 10000);
  const judge::ProgramRun second =
      judge::runProgram({"/bin/sh", "-c", script}, "program", 10000);
  ASSERT_TRUE(first.started);
  ASSERT_TRUE(second.started);
  const std::string folder = first.out.substr(0, first.out.find('\n'));
  EXPECT_NE(folder.find("/work."), std::string::npos) << first.out;
  // Exactly two equal lines mean that TMPDIR is the working folder too and that ls -A found
  // nothing, not even a hidden file.
  EXPECT_EQ(first.out, folder + "\n" + folder + "\n") << "not empty";
  EXPECT_NE(second.out.substr(0, second.out.find('\n')), folder);
  EXPECT_EQ(second.out.find("leftover"), std::string::npos);
  EXPECT_NE(access(folder.c_str(), F_OK), 0) << "not removed";
  // The link d/root must be deleted as a link. A removal that followed it would start on the
  // machine's own files, so take care when changing that code and running this test.
  EXPECT_EQ(access("/bin/sh", X_OK), 0) << "removed past a link";
}

// A session that a check in a copy of the judge could leave: every field
// that the text carries set, with bytes that a line-based reading would cut.
judge::Session filledSession() {
  judge::Session s;
  for (int id = 0; id < judge::kCriteria; ++id) {
    s.report.findings[id].status = judge::Status::kFail;
    s.report.findings[id].sentence = "line one\nline two " + std::to_string(id);
    // The length is given because the text holds a nul: 4 characters, the nul, 5 more and two
    // newlines make 12.
    s.report.findings[id].log = std::string("nul \0 byte\n\n", 12);
  }
  s.firstMet[0] = judge::Criterion::kNoRace;
  s.hung = true;
  s.held = true;
  s.unholdable = true;
  // Neither time has an exact binary form, and this one needs about 17 digits, so writing them
  // with the usual six would not read back equal.
  s.untimedMs = 1234.5678901234567;
  s.plainMs = 0.1;
  s.internal = "the judge's own\nerror";
  return s;
}

TEST(SessionText, ReadsBackWhatItWrote) {
  const judge::Session sent = filledSession();
  judge::Session got;
  ASSERT_TRUE(judge::readSessionText(judge::sessionText(sent), got));
  for (int id = 0; id < judge::kCriteria; ++id) {
    EXPECT_EQ(got.report.findings[id].status, sent.report.findings[id].status);
    EXPECT_EQ(got.report.findings[id].sentence,
              sent.report.findings[id].sentence);
    EXPECT_EQ(got.report.findings[id].log, sent.report.findings[id].log);
  }
  EXPECT_EQ(got.firstMet, sent.firstMet);
  EXPECT_TRUE(got.hung && got.held && got.unholdable);
  EXPECT_EQ(got.untimedMs, sent.untimedMs);
  EXPECT_EQ(got.plainMs, sent.plainMs);
  EXPECT_EQ(got.internal, sent.internal);
}

// A copy that died while it wrote leaves a cut text: it is never taken for
// a whole one, and the session is left as it was.
TEST(SessionText, ACutOrForeignTextChangesNothing) {
  const std::string text = judge::sessionText(filledSession());
  // Every proper prefix is tried, from the empty text to one byte short of the whole, so a cut at
  // any point, even inside a sentence or a number, must be refused.
  for (std::size_t size = 0; size < text.size(); ++size) {
    judge::Session s;
    ASSERT_FALSE(judge::readSessionText(text.substr(0, size), s)) << size;
    // The text says kFail and hung, while a new session has kNotRun and false, so a reader that
    // filled in fields before finding the cut would show here.
    EXPECT_EQ(s.report.findings[0].status, judge::Status::kNotRun);
    EXPECT_FALSE(s.hung);
  }
  // Text after a complete session is refused as well: the reader must use up its input exactly.
  judge::Session s;
  EXPECT_FALSE(judge::readSessionText(text + "more", s));
  EXPECT_FALSE(judge::readSessionText("not a session\n", s));
}

// Only the check's own finding and the calls' time may differ for a later
// check to run alike.
TEST(SessionText, OnlyItsOwnFindingMayDiffer) {
  using judge::Criterion;
  const judge::Session base;
  struct Case {
    const char* name;
    void (*change)(judge::Session&);
    bool same;
  };
  // Each row makes one change to a copy of base and says whether a later check would still run
  // alike. The held flag goes with the times, as it may differ. An entry in firstMet may not, even
  // when it names the check's own criterion.
  const Case cases[] = {
      {"nothing", [](judge::Session&) {}, true},
      {"its own finding",
       [](judge::Session& s) {
         // The call needs no judge:: because the argument's type belongs to that namespace, where
         // the compiler also looks for at.
         at(s.report, Criterion::kNoRace).status = judge::Status::kFail;
       },
       true},
      {"the time",
       [](judge::Session& s) {
         s.untimedMs = 99;
         s.plainMs = 9;
         s.held = true;
       },
       true},
      {"another finding",
       [](judge::Session& s) {
         at(s.report, Criterion::kNoHang).status = judge::Status::kFail;
       },
       false},
      {"an ending told first",
       [](judge::Session& s) { s.firstMet[1] = Criterion::kNoRace; }, false},
      {"a hang", [](judge::Session& s) { s.hung = true; }, false},
      {"unholdable", [](judge::Session& s) { s.unholdable = true; }, false},
      {"the judge's error", [](judge::Session& s) { s.internal = "x"; }, false},
  };
  for (const Case& c : cases) {
    judge::Session after = base;
    c.change(after);
    EXPECT_EQ(judge::onlyItsOwn(base, after, Criterion::kNoRace), c.same)
        << c.name;
  }
}

}  // namespace
