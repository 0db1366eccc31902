/*
 * Turns a mask, a case or a signal number into the words that the judge's sentences reuse, taking
 * the translated text through say and pick; signalWords searches the one table, kSignals, from the
 * top.
 */
#include "sentence_words.h"

#include <csignal>
#include <cstdio>

namespace judge {

namespace {

struct SignalName {
  int number;
  const char* name;
  Sentence what;
};

const SignalName kSignals[] = {
    {SIGSEGV, "SIGSEGV", Sentence::kSignalSegv},
    {SIGBUS, "SIGBUS", Sentence::kSignalBus},
    {SIGFPE, "SIGFPE", Sentence::kSignalFpe},
    {SIGILL, "SIGILL", Sentence::kSignalIll},
    {SIGABRT, "SIGABRT", Sentence::kSignalAbrt},
    {SIGTRAP, "SIGTRAP", Sentence::kSignalTrap},
    {SIGSYS, "SIGSYS", Sentence::kSignalSys},
    {SIGPIPE, "SIGPIPE", Sentence::kSignalPipe},
    {SIGKILL, "SIGKILL", Sentence::kSignalKill},
    {SIGTERM, "SIGTERM", Sentence::kSignalTerm},
    {SIGXCPU, "SIGXCPU", Sentence::kSignalXcpu},
    {SIGXFSZ, "SIGXFSZ", Sentence::kSignalXfsz},
};

}  // namespace

std::string hex(std::uint64_t mask) {
  // The longest result is 0x, 16 digits and the closing null, 19 bytes in all, so a 64-bit mask is
  // never cut short.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(mask));
  return text;
}

std::string onCase(Lang lang, const contract::Case& c) {
  return say(lang, Sentence::kOnCase,
             {pick(lang, c.name), std::to_string(contract::count(c))});
}

void signalWords(Lang lang, int signal, std::string& name, std::string& what) {
  for (const SignalName& s : kSignals) {
    if (s.number == signal) {
      name = s.name;
      what = say(lang, s.what);
      return;
    }
  }
  // A signal outside the table goes by its number, which is also the sentence's argument: 64 gets
  // the name "64".
  name = std::to_string(signal);
  what = say(lang, Sentence::kSignalOther, {name});
}

}  // namespace judge
