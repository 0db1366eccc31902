// The words that many of the judge's sentences share: the lead that names a
// case, a signal's name and what it means, a mask as the reports show it.
#ifndef JUDGE_SENTENCE_WORDS_H
#define JUDGE_SENTENCE_WORDS_H

#include <cstdint>
#include <string>

#include "contract_cases.h"
#include "messages.h"

namespace judge {

// The sentence's lead: "on case 'NAME' (n = N), ".
std::string onCase(Lang lang, const contract::Case& c);

// The name of signal ("SIGSEGV") and what it means, in lang.
void signalWords(Lang lang, int signal, std::string& name, std::string& what);

// A mask as the reports show it.
std::string hex(std::uint64_t mask);

}  // namespace judge

#endif
