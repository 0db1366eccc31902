#include "sentence_words.h"

#include <csignal>
#include <cstdio>

namespace judge {

namespace {

struct SignalName {
  int number;
  const char* name;
  Text what;
};

const SignalName kSignals[] = {
    {SIGSEGV, "SIGSEGV", {"segmentation fault", "violación de segmento"}},
    {SIGBUS, "SIGBUS", {"bus error", "error de bus"}},
    {SIGFPE, "SIGFPE", {"arithmetic error", "error aritmético"}},
    {SIGILL, "SIGILL", {"illegal instruction", "instrucción ilegal"}},
    {SIGABRT, "SIGABRT", {"abort", "abort"}},
    {SIGTRAP, "SIGTRAP", {"trap", "trampa"}},
    {SIGSYS, "SIGSYS", {"bad system call", "llamada al sistema inválida"}},
    {SIGPIPE, "SIGPIPE", {"broken pipe", "tubería rota"}},
    {SIGKILL, "SIGKILL", {"killed", "matado"}},
    {SIGTERM, "SIGTERM", {"terminated", "terminado"}},
    {SIGXCPU, "SIGXCPU", {"CPU time limit", "límite de tiempo de CPU"}},
    {SIGXFSZ, "SIGXFSZ", {"file size limit", "límite de tamaño de archivo"}},
};

}  // namespace

std::string hex(std::uint64_t mask) {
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
      what = pick(lang, s.what);
      return;
    }
  }
  name = std::to_string(signal);
  what = lang == Lang::kSpanish ? "señal " + name : "signal " + name;
}

}  // namespace judge
