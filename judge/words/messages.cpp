/*
 * Looks up a sentence by language and id, chooses its plural form and fills in its arguments. say
 * and sayCount both end in form and filled; textOf repeats say for every language, and pick takes
 * one language back out of the result. An id past the last becomes "?" before form can index a
 * table with it.
 */
#include "messages.h"

#include <cstdlib>
#include <cstring>

namespace judge {

namespace {

// The language that a locale names when it names none of the catalogues'.
constexpr const char* kDefaultCode = "es";

// The form of sentence index for count n in lang: English's where lang has
// none.
const char* form(Lang lang, std::size_t index, unsigned long n) {
  const LanguageWords& words = languageWords(lang);
  const unsigned long k = words.plural(n);
  const char* text = k < words.nplurals ? words.words[index][k] : nullptr;
  if (text != nullptr) {
    return text;
  }
  const LanguageWords& english = languageWords(Lang::kEn);
  // English applies its own plural rule to n, since k came from lang's rule; a form out of range
  // becomes form 0.
  return english
      .words[index]
            [english.plural(n) < english.nplurals ? english.plural(n) : 0];
}

// text with {0}, {1}, ... replaced by args in order.
std::string filled(const char* text, const std::vector<std::string>& args) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    // The tests stop at the closing null, so a brace that ends the text reads nothing past it.
    // Only a single digit counts: {10} is copied as it stands.
    if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
      const auto k = static_cast<std::size_t>(p[1] - '0');
      // A placeholder with no argument leaves nothing in the result.
      if (k < args.size()) {
        out += args[k];
      }
      // The loop's own ++p passes the third character. Braces inside an argument are not expanded
      // again.
      p += 2;
      continue;
    }
    out += *p;
  }
  return out;
}

}  // namespace

const char* wording(Lang lang, Sentence id) {
  const auto index = static_cast<std::size_t>(id);
  if (index >= static_cast<std::size_t>(Sentence::kCount)) {
    return "?";
  }
  return form(lang, index, 1);
}

const char* nameOf(Sentence id) {
  const char* name = sentenceName(static_cast<std::size_t>(id));
  return name != nullptr ? name : "?";
}

std::string say(Lang lang, Sentence id, const std::vector<std::string>& args) {
  return filled(wording(lang, id), args);
}

std::string sayCount(Lang lang, Sentence id, unsigned long n,
                     const std::vector<std::string>& args) {
  const auto index = static_cast<std::size_t>(id);
  if (index >= static_cast<std::size_t>(Sentence::kCount)) {
    return "?";
  }
  return filled(form(lang, index, n), args);
}

Text textOf(Sentence id, const std::vector<Text>& args) {
  Text text;
  std::vector<std::string> said(args.size());
  for (int k = 0; k < kLangCount; ++k) {
    const auto lang = static_cast<Lang>(k);
    for (std::size_t i = 0; i < args.size(); ++i) {
      said[i] = pick(lang, args[i]);
    }
    text.in[static_cast<std::size_t>(k)] = say(lang, id, said);
  }
  return text;
}

Text plain(const std::string& words) {
  Text text;
  for (std::string& in : text.in) {
    in = words;
  }
  return text;
}

const std::string& pick(Lang lang, const Text& text) {
  const auto k = static_cast<std::size_t>(lang);
  return text.in[k < static_cast<std::size_t>(kLangCount) ? k : 0];
}

bool langOfCode(const std::string& code, Lang& lang) {
  for (int k = 0; k < kLangCount; ++k) {
    if (code == languageWords(static_cast<Lang>(k)).code) {
      lang = static_cast<Lang>(k);
      return true;
    }
  }
  return false;
}

Lang langFromEnvironment() {
  Lang lang = Lang::kEn;
  if (!langOfCode(kDefaultCode, lang)) {
    lang = Lang::kEn;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // Read once, before any thread is started.
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && value[0] != '\0') {
      // The first variable that is not empty decides, even with an unknown language: langOfCode
      // then leaves lang at the default. For "es_CL.UTF-8" strcspn gives 2, so "es" is looked up.
      langOfCode(std::string(value, std::strcspn(value, "_.@")), lang);
      return lang;
    }
  }
  return lang;
}

}  // namespace judge
