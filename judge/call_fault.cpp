#include "call_fault.h"

#include <cstdint>

#include "refused.h"
#include "sanitizer_report.h"
#include "sentence_words.h"

namespace judge {

namespace {

// The first line of text, cut to a length that a sentence can quote.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() > 160) {
    line = line.substr(0, 160) + "...";
  }
  return line;
}

std::string number(std::int64_t n) { return std::to_string(n); }

// A fault found against breaks.
Failure failure(Criterion breaks, const std::string& sentence,
                const std::string& log = "") {
  return {true, breaks, sentence, log};
}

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

// A runner built under a sanitizer, as every runner of a sanitized build of
// the judge is, stops at the sanitizer's report with the sanitizer's
// status: a fault found, not output and not an exit of the routine's. No
// fault found when err holds no report.
Failure sanitizerFault(Lang lang, const std::string& name, const std::string& n,
                       const std::string& err) {
  for (const bool race : {true, false}) {
    if (sanitizerReport(err, race)) {
      return failure(
          race ? Criterion::kNoRace : Criterion::kNoMemoryError,
          say(lang, race ? Sentence::kRace : Sentence::kMemoryFault, {name, n}),
          asRoutineShows(lang, err, judgeSources()).substr(0, 16384));
    }
  }
  return {};
}

// What the call wrote, standard output first; no fault when it wrote
// nothing.
Failure printedFault(Lang lang, const std::string& name, const std::string& n,
                     const Call& call) {
  if (call.out.empty() && call.err.empty()) {
    return {};
  }
  const bool onOut = !call.out.empty();
  const std::string sentence =
      say(lang, Sentence::kPrinted,
          {say(lang, onOut ? Sentence::kStdout : Sentence::kStderr), name, n,
           firstLine(onOut ? call.out : call.err)});
  return failure(Criterion::kWritesNothing, sentence,
                 (call.out + call.err).substr(0, 4096));
}

// The sentence of a call ended by signal.
std::string crash(Lang lang, const std::string& name, const std::string& n,
                  int signal) {
  std::string signalName;
  std::string what;
  signalWords(lang, signal, signalName, what);
  return say(lang, Sentence::kCrashed, {signalName, what, name, n});
}

// The sentence of a call that outlasted its limit, held or not.
std::string hang(const CallSeen& seen, const std::string& name,
                 const std::string& n) {
  const std::string seconds =
      number(static_cast<std::int64_t>((seen.limitMs + 500) / 1000));
  return say(seen.lang, seen.held ? Sentence::kHungHeld : Sentence::kHung,
             {seconds, name, n});
}

// The fault of a call that ended other than by a return, but for the
// endings that are no fault of the routine's (kNoRuntime, kNoStart).
Failure endingFault(const CallSeen& seen, const contract::Case& c,
                    const Call& call) {
  const Lang lang = seen.lang;
  const std::string name = pick(lang, c.name);
  const std::string n = number(contract::count(c));
  const auto starts = static_cast<std::int64_t>(call.reply.starts);
  switch (call.ended) {
    case Ended::kWroteValues:
      return failure(Criterion::kValuesReadOnly,
                     say(lang, Sentence::kWroteValues, {name, n}));
    case Ended::kReadPast:
      return failure(Criterion::kValuesReadOnly,
                     say(lang, Sentence::kReadPast, {name, n}));
    case Ended::kSignal:
      return failure(seen.current, crash(lang, name, n, call.signal));
    case Ended::kExited:
      return failure(seen.current, say(lang, Sentence::kEndedProcess,
                                       {number(call.status), name, n}));
    case Ended::kHung:
      return failure(Criterion::kNoHang, hang(seen, name, n));
    case Ended::kRunaway:
      return failure(Criterion::kThreads,
                     onCase(lang, c) +
                         say(lang, Sentence::kTooManyStarts, {number(starts)}));
    case Ended::kRefused:
      return failure(seen.current, refusal(lang, call.reply, name, n));
    case Ended::kGarbled:
    case Ended::kReturned:
    case Ended::kNoRuntime:
    case Ended::kNoStart:
      break;
  }
  return failure(seen.current, say(lang, Sentence::kGarbled, {name, n}));
}

// A sanitized runner whose runtime cannot start leaves its criterion not
// judged; the plain one, the judge unable to go on.
void noRuntime(const CallSeen& seen, const Call& call, CallFault& f) {
  const std::string said = call.probe.empty()
                               ? say(seen.lang, Sentence::kProbeSilent)
                               : firstLine(call.probe);
  const Criterion id = seen.current;
  if (id != Criterion::kNoRace && id != Criterion::kNoMemoryError) {
    f.internal = "the runner cannot start on this machine: " + said;
    return;
  }
  const char* tool = id == Criterion::kNoRace
                         ? "ThreadSanitizer"
                         : "AddressSanitizer + UndefinedBehaviorSanitizer";
  f.unjudged = failure(id, say(seen.lang, Sentence::kNoRuntime, {tool, said}),
                       call.probe.substr(0, 4096));
}

// The ending of call in a few words, for the sentences that point to the
// one that tells it in full: "buscar did not return in time", ...
std::string endingWords(Lang lang, const Call& call) {
  switch (call.ended) {
    case Ended::kHung:
      return say(lang, Sentence::kWhyHung);
    case Ended::kSignal: {
      std::string name;
      std::string what;
      signalWords(lang, call.signal, name, what);
      return say(lang, Sentence::kWhyCrashed, {name});
    }
    case Ended::kExited:
      return say(lang, Sentence::kWhyEnded);
    case Ended::kRefused: {
      const refused::Call* c = refused::find(call.reply.syscall);
      return say(lang, Sentence::kWhyRefused,
                 {c != nullptr ? c->name : number(call.reply.syscall)});
    }
    case Ended::kWroteValues:
      return say(lang, Sentence::kWhyWroteValues);
    case Ended::kReadPast:
      return say(lang, Sentence::kWhyReadPast);
    case Ended::kRunaway:
      return say(lang, Sentence::kWhyRunaway,
                 {number(static_cast<std::int64_t>(call.reply.starts))});
    case Ended::kGarbled:
    case Ended::kReturned:
    case Ended::kNoRuntime:
    case Ended::kNoStart:
      break;
  }
  return say(lang, Sentence::kWhyGarbled);
}

// One fault, one sentence: f.ended, the fault of call, stays whole when no
// call has ended so under another criterion before, with a short sentence
// for the criterion that it breaks when that is not current; else it only
// says that current could not be checked because of that first one.
void tellOnce(const CallSeen& seen, const contract::Case& c, const Call& call,
              CallFault& f) {
  const Lang lang = seen.lang;
  const std::string why = endingWords(lang, call);
  const std::string name = pick(lang, c.name);
  const std::string n = number(contract::count(c));
  f.ending = call.ended;
  const Criterion first = seen.firstMet[static_cast<std::size_t>(call.ended)];
  if (first != Criterion::kCount && first != seen.current) {
    f.again = true;
    f.ended.sentence = say(lang, Sentence::kNotCheckedAgain,
                           {why, name, n, say(lang, rowOf(first).title)});
    f.ended.log.clear();
    return;
  }
  if (f.ended.breaks != seen.current) {
    f.told = say(lang, Sentence::kSeeUnder,
                 {why, name, n, say(lang, rowOf(seen.current).title)});
  }
}

// buscar is given only the 64 values that a mask can select when n is above
// 64, so a read past them is of a value that can never count.
bool readPast64(const contract::Case& c, const Call& call) {
  return call.ended == Ended::kReadPast && contract::count(c) > 64;
}

// How the call ended, once what it printed is known.
void classifyEnding(const CallSeen& seen, const contract::Case& c,
                    const Call& call, CallFault& f) {
  switch (call.ended) {
    case Ended::kReturned:
      f.readable = true;
      return;
    case Ended::kNoRuntime:
      noRuntime(seen, call, f);
      return;
    case Ended::kNoStart:
      // Not the routine's doing: its runner is missing or the prefix
      // cannot start it.
      f.internal = "cannot start " + seen.program;
      return;
    default:
      f.hung = call.ended == Ended::kHung;
      f.ended = endingFault(seen, c, call);
      tellOnce(seen, c, call, f);
      return;
  }
}

}  // namespace

FirstMet noneMet() {
  FirstMet none{};
  none.fill(Criterion::kCount);
  return none;
}

bool sanitizerReport(const std::string& err, bool race) {
  if (race) {
    return err.find("WARNING: ThreadSanitizer:") != std::string::npos;
  }
  return err.find("runtime error:") != std::string::npos ||
         err.find("ERROR: AddressSanitizer") != std::string::npos ||
         err.find("ERROR: LeakSanitizer") != std::string::npos;
}

CallFault classifyCall(const CallSeen& seen, const contract::Case& c,
                       const Call& call) {
  const std::string name = pick(seen.lang, c.name);
  const std::string n = number(contract::count(c));
  CallFault f;
  if (readPast64(c, call)) {
    f.ended = failure(Criterion::kValuesReadOnly,
                      say(seen.lang, Sentence::kReadPast64, {name, n}));
    tellOnce(seen, c, call, f);
    return f;
  }
  f.ended = sanitizerFault(seen.lang, name, n, call.err);
  if (f.ended.found) {
    return f;
  }
  f.printed = printedFault(seen.lang, name, n, call);
  classifyEnding(seen, c, call, f);
  return f;
}

}  // namespace judge
