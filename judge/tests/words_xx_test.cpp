// The judge speaks a language that only a catalogue adds (tests/po/xx.po,
// built into this test's table beside po/'s), and says in English what
// that catalogue lacks or marks fuzzy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "messages.h"

namespace {

using judge::Lang;
using judge::Sentence;

// The language of code xx, which no line of the judge's code names.
Lang xx() {
  Lang lang = Lang::kEn;
  EXPECT_TRUE(judge::langOfCode("xx", lang));
  return lang;
}

TEST(WordsOfACatalogue, ALanguageIsFoundByItsCode) {
  const Lang lang = xx();
  EXPECT_NE(lang, Lang::kEn);
  EXPECT_STREQ(judge::languageWords(lang).code, "xx");
  Lang none = Lang::kEn;
  EXPECT_FALSE(judge::langOfCode("fr", none));
  EXPECT_EQ(none, Lang::kEn);
}

TEST(WordsOfACatalogue, SaysWhatTheCatalogueHolds) {
  const Lang lang = xx();
  EXPECT_EQ(judge::say(lang, Sentence::kPass), "[PASS]");
  EXPECT_EQ(
      judge::say(
          lang, Sentence::kOnCase,
          {judge::pick(lang, judge::textOf(Sentence::kCaseExample)), "5"}),
      "[on case '[the example]' (n = 5), ]");
}

TEST(WordsOfACatalogue, SaysInEnglishWhatTheCatalogueLacksOrLeavesFuzzy) {
  const Lang lang = xx();
  EXPECT_EQ(judge::say(lang, Sentence::kFail), "FAIL");
  EXPECT_EQ(judge::say(lang, Sentence::kSkip), "SKIP");
  EXPECT_EQ(judge::say(lang, Sentence::kTooManyStarts, {"9"}),
            judge::say(Lang::kEn, Sentence::kTooManyStarts, {"9"}));
  EXPECT_EQ(judge::say(Lang::kEs, Sentence::kPass), "APROBADO");
  // A plural sentence that xx lacks, in English's form for the count, not in
  // the English form that xx's rule would number.
  EXPECT_EQ(
      judge::sayCount(lang, Sentence::kSomeFailNotChecked, 2, {"1", "8", "2"}),
      "The routine fails 1 of 8 checks, and 2 more could not be checked "
      "because of that.");
}

TEST(WordsOfACatalogue, TheLocaleNamesIt) {
  unsetenv("LC_ALL");                // NOLINT(concurrency-mt-unsafe)
  unsetenv("LC_MESSAGES");           // NOLINT(concurrency-mt-unsafe)
  setenv("LANG", "xx_YY.UTF-8", 1);  // NOLINT(concurrency-mt-unsafe)
  EXPECT_EQ(judge::langFromEnvironment(), xx());
  setenv("LANG", "zz_ZZ.UTF-8", 1);  // NOLINT(concurrency-mt-unsafe)
  EXPECT_EQ(judge::langFromEnvironment(), Lang::kEs);
}

// The plural rule of the catalogue's Plural-Forms, a function of the build.
TEST(WordsOfACatalogue, ItsPluralRuleIsItsHeaders) {
  const judge::LanguageWords& words = judge::languageWords(xx());
  EXPECT_EQ(words.nplurals, 3U);
  EXPECT_EQ(words.plural(1), 0U);
  EXPECT_EQ(words.plural(2), 1U);
  EXPECT_EQ(words.plural(7), 2U);
  EXPECT_EQ(judge::languageWords(Lang::kEs).plural(1), 0U);
  EXPECT_EQ(judge::languageWords(Lang::kEs).plural(0), 1U);
}

}  // namespace
