// Every sentence that the judge says, in every language of po/: the build
// writes the ids and the words from the catalogues (tools/po_table.py). A
// sentence is picked by its id and filled by position: {0}, {1}, ... stand
// for the arguments in order. Every language of a sentence has the same
// placeholders, which msgfmt --check holds the catalogues to.
#ifndef JUDGE_MESSAGES_H
#define JUDGE_MESSAGES_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "sentence_ids.h"

namespace judge {

// A text in every language, such as the name of a case: one string for
// each language, in the order of Lang.
struct Text {
  std::array<std::string, kLangCount> in;
};

// One language's words as the build wrote them from its catalogue: for
// each sentence, its kMaxForms forms, the first nplurals of them used, and
// null where the catalogue has none (said in English instead).
struct LanguageWords {
  const char* code;                        // "en", "es", ...
  unsigned long nplurals;                  // forms of a sentence
  unsigned long (*plural)(unsigned long);  // the form of a count n
  const char* const (*words)[kMaxForms];   // one row per Sentence
};

// The words of lang (English's for a lang past the last). Written by the
// build, in sentence_table.cpp.
const LanguageWords& languageWords(Lang lang);

// The id of sentence k in the catalogues ("on_case" for judge.on_case);
// null for a k past the last. Written by the build too.
const char* sentenceName(std::size_t k);

// The text of sentence id in lang, its placeholders unfilled: English
// where lang has none; "?" for no sentence.
const char* wording(Lang lang, Sentence id);

// The name of sentence id ("wrong_answer", ...); "?" for no sentence.
const char* nameOf(Sentence id);

// The sentence id in lang, its placeholders filled with args.
std::string say(Lang lang, Sentence id,
                const std::vector<std::string>& args = {});

// Sentence id in lang in its form for count n (a plural sentence's, by
// lang's plural rule; the one form of any other), filled with args.
std::string sayCount(Lang lang, Sentence id, unsigned long n,
                     const std::vector<std::string>& args);

// Sentence id in every language, each of args said in that language in
// its place.
Text textOf(Sentence id, const std::vector<Text>& args = {});

// A text the same in every language, such as a number.
Text plain(const std::string& words);

// text in lang.
const std::string& pick(Lang lang, const Text& text);

// The language whose code is code ("es"), into lang; false when no
// catalogue has it.
bool langOfCode(const std::string& code, Lang& lang);

// The locale's language, LC_ALL, LC_MESSAGES or LANG (the first that is
// set and not empty): the language whose code begins it ("es" of
// "es_CL.UTF-8"); Spanish, as the course program speaks, for one that
// names no language of the catalogues (C, POSIX) or none at all.
Lang langFromEnvironment();

}  // namespace judge

#endif
