#include "session.h"

#include <csignal>
#include <cstdio>

#include "refused.h"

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

// The first line of text, cut to a length that a sentence can quote.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 160) {
    line = line.substr(0, 160) + "...";
  }
  return line;
}

std::string number(std::int64_t n) { return std::to_string(n); }

// What the refused call would have let the routine do.
Sentence refusedWhy(refused::Kind kind) {
  switch (kind) {
    case refused::Kind::kReach:
      return Sentence::kRefusedReach;
    case refused::Kind::kSignal:
      return Sentence::kRefusedSignal;
    case refused::Kind::kAffinity:
      return Sentence::kRefusedAffinity;
    case refused::Kind::kProcess:
      return Sentence::kRefusedProcess;
    case refused::Kind::kGuard:
      return Sentence::kRefusedGuard;
    case refused::Kind::kKernel:
      break;
  }
  return Sentence::kRefusedKernel;
}

// The sentence for a refused call, named by the number in the reply: a
// number that the filter does not refuse is the routine's own forgery.
std::string refusal(Lang lang, const protocol::Reply& reply,
                    const std::string& name, const std::string& n) {
  const refused::Call* c = refused::find(reply.syscall);
  const std::string call = c != nullptr ? c->name : number(reply.syscall);
  const std::string why =
      say(lang, refusedWhy(c != nullptr ? c->kind : refused::Kind::kKernel));
  return reply.seq == 0 ? say(lang, Sentence::kRefusedEarly, {call, why})
                        : say(lang, Sentence::kRefused, {call, name, n, why});
}

// A sanitized runner whose runtime cannot start leaves its criterion not
// judged; the plain one, the judge unable to go on.
void noRuntime(Session& s, Criterion current, const Call& call) {
  const std::string said = call.probe.empty()
                               ? say(s.report.lang, Sentence::kProbeSilent)
                               : firstLine(call.probe);
  if (current != Criterion::kNoRace && current != Criterion::kNoMemoryError) {
    s.internal = "the runner cannot start on this machine: " + said;
    return;
  }
  const char* tool = current == Criterion::kNoRace
                         ? "ThreadSanitizer"
                         : "AddressSanitizer + UndefinedBehaviorSanitizer";
  leaveUnjudged(s.report, current,
                say(s.report.lang, Sentence::kNoRuntime, {tool, said}));
  at(s.report, current).log = call.probe.substr(0, 4096);
}

}  // namespace

std::string hex(std::uint64_t mask) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(mask));
  return text;
}

std::string onCase(Lang lang, const contract::Case& c) {
  return say(lang, Sentence::kOnCase,
             {pick(lang, c.name), number(contract::count(c))});
}

double callLimit(const Session& s) {
  return s.hung ? kCallLimitAfterHangMs : kCallLimitMs;
}

// The signal's name and what it means, for a sentence.
void signalWords(Lang lang, int signal, std::string& name, std::string& what) {
  for (const SignalName& s : kSignals) {
    if (s.number == signal) {
      name = s.name;
      what = pick(lang, s.what);
      return;
    }
  }
  name = number(signal);
  what = lang == Lang::kSpanish ? "señal " + name : "signal " + name;
}

bool sanitizerReport(const std::string& err, bool race) {
  if (race) {
    return err.find("WARNING: ThreadSanitizer:") != std::string::npos;
  }
  return err.find("runtime error:") != std::string::npos ||
         err.find("ERROR: AddressSanitizer") != std::string::npos ||
         err.find("ERROR: LeakSanitizer") != std::string::npos;
}

bool settle(Session& s, Criterion current, Sink sink, const contract::Case& c,
            const Call& call) {
  Report& r = s.report;
  const Lang lang = r.lang;
  const std::string name = pick(lang, c.name);
  const std::string n = number(contract::count(c));
  auto blame = [&](Criterion id, const std::string& sentence,
                   const std::string& log = "") {
    if (sink == Sink::kCriteria && id != current) {
      fail(r, id, sentence, log);
    }
    fail(r, current, sentence, log);
  };
  // A runner built under a sanitizer, as every runner of a sanitized build
  // of the judge is, stops at the sanitizer's report with the sanitizer's
  // status: a fault found, not output and not an exit of the routine's.
  for (const bool race : {true, false}) {
    if (sanitizerReport(call.err, race)) {
      blame(
          race ? Criterion::kNoRace : Criterion::kNoMemoryError,
          say(lang, race ? Sentence::kRace : Sentence::kMemoryFault, {name, n}),
          call.err.substr(0, 16384));
      return false;
    }
  }
  if (!call.out.empty() || !call.err.empty()) {
    const bool onOut = !call.out.empty();
    const std::string sentence =
        say(lang, Sentence::kPrinted,
            {say(lang, onOut ? Sentence::kStdout : Sentence::kStderr), name, n,
             firstLine(onOut ? call.out : call.err)});
    const std::string log = call.out + call.err;
    fail(r, sink == Sink::kCriteria ? Criterion::kWritesNothing : current,
         sentence, log.substr(0, 4096));
  }
  switch (call.ended) {
    case Ended::kReturned:
      return true;
    case Ended::kWroteValues:
      blame(Criterion::kValuesReadOnly,
            say(lang, Sentence::kWroteValues, {name, n}));
      break;
    case Ended::kReadPast:
      blame(Criterion::kValuesReadOnly,
            say(lang, Sentence::kReadPast, {name, n}));
      break;
    case Ended::kSignal: {
      std::string signal;
      std::string what;
      signalWords(lang, call.signal, signal, what);
      blame(current, say(lang, Sentence::kCrashed, {signal, what, name, n}));
      break;
    }
    case Ended::kExited:
      blame(current,
            say(lang, Sentence::kEndedProcess, {number(call.status), name, n}));
      break;
    case Ended::kHung: {
      const std::string seconds =
          number(static_cast<std::int64_t>((callLimit(s) + 500) / 1000));
      s.hung = true;
      blame(Criterion::kNoHang,
            say(lang, s.held ? Sentence::kHungHeld : Sentence::kHung,
                {seconds, name, n}));
      break;
    }
    case Ended::kGarbled:
      blame(current, say(lang, Sentence::kGarbled, {name, n}));
      break;
    case Ended::kRunaway:
      blame(Criterion::kThreads,
            onCase(lang, c) +
                say(lang, Sentence::kTooManyStarts,
                    {number(static_cast<std::int64_t>(call.reply.starts))}));
      break;
    case Ended::kRefused:
      blame(current, refusal(lang, call.reply, name, n));
      break;
    case Ended::kNoRuntime:
      noRuntime(s, current, call);
      break;
    case Ended::kNoStart:
      // Not the routine's doing: its runner is missing or the prefix
      // cannot start it.
      s.internal = "cannot start " + s.plain.command.back();
      break;
  }
  return false;
}

}  // namespace judge
