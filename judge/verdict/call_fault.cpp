#include "call_fault.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "protocol.h"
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
    case refused::Kind::kLimits:
      return Sentence::kRefusedLimits;
    case refused::Kind::kKernel:
      break;
  }
  return Sentence::kRefusedKernel;
}

// The sentence for a refused call, named by the number in the reply: a
// number that the filter does not refuse is the routine's own forgery.
// The sentence of a call whose threads could not be listed, before it or
// right after it, as the reply tells why: a descriptor table that the
// runner found full is the routine's doing, and named so; the judge's own
// list that failed is named as the judge's.
std::string unseen(Lang lang, const Call& call, const std::string& name,
                   const std::string& n) {
  const protocol::Reply& reply = call.reply;
  const bool after = reply.syscall != 0;
  if (reply.signal == EMFILE && !call.unseenByJudge) {
    return say(
        lang,
        after ? Sentence::kThreadsUnseenFdsAfter : Sentence::kThreadsUnseenFds,
        {name, n});
  }
  return say(lang,
             after ? Sentence::kThreadsUnseenAfter : Sentence::kThreadsUnseen,
             {name, n, "errno " + number(reply.signal)});
}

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
// fault found when err (the call's log) holds no report.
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

// The number of lines in text, a last one without its newline counted.
std::size_t lineCount(const std::string& text) {
  const auto breaks =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// "1 line", "3 lines", in lang.
std::string linesText(Lang lang, std::size_t count) {
  return count == 1 ? say(lang, Sentence::kOneLine)
                    : say(lang, Sentence::kLines, {std::to_string(count)});
}

// What a call printed, as a report quotes it: its first kQuotedLines
// lines, each cut as a sentence quotes one, after a line that counts all
// its lines and bytes, so that a routine that prints on every call, or
// without end, does not bury the report.
constexpr std::size_t kQuotedLines = 20;

std::string printedQuote(Lang lang, const std::string& text) {
  const std::size_t lines = lineCount(text);
  const std::string bytes = std::to_string(text.size());
  std::string out =
      lines <= kQuotedLines
          ? say(lang, Sentence::kPrintedAll, {linesText(lang, lines), bytes})
          : say(lang, Sentence::kPrintedFirst,
                {std::to_string(kQuotedLines), std::to_string(lines), bytes});
  std::size_t from = 0;
  for (std::size_t k = 0; k < kQuotedLines && from < text.size(); ++k) {
    const std::size_t end = text.find('\n', from);
    out += "\n" + firstLine(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return out + "\n";
}

// What the call wrote, standard output first, said to have been a terminal
// when it was one; no fault when it wrote nothing.
Failure printedFault(Lang lang, const std::string& name, const std::string& n,
                     const Call& call) {
  if (call.out.empty() && call.err.empty()) {
    return {};
  }
  const bool onOut = !call.out.empty();
  const Sentence where =
      call.terminal
          ? (onOut ? Sentence::kStdoutTerminal : Sentence::kStderrTerminal)
          : (onOut ? Sentence::kStdout : Sentence::kStderr);
  const std::string sentence =
      say(lang, Sentence::kPrinted,
          {say(lang, where), name, n, firstLine(onOut ? call.out : call.err)});
  return failure(Criterion::kWritesNothing, sentence,
                 printedQuote(lang, call.out + call.err));
}

// One fault, one sentence, for printing too: a call that prints where an
// earlier one under another criterion was told to have printed only leaves
// current not checked.
void printedOnce(const CallSeen& seen, CallFault& f) {
  const Criterion first = seen.firstMet[kPrintedSlot];
  if (!f.printed.found || first == Criterion::kCount || first == seen.current) {
    return;
  }
  f.printedAgain = true;
  f.printed = failure(seen.current, say(seen.lang, Sentence::kNotCheckedPrinted,
                                        {say(seen.lang, rowOf(first).title)}));
}

// Whether line is one that the C++ runtime or the C library writes as a
// process aborts: an assertion that failed, an exception that nothing
// caught, and its what().
bool abortLine(const std::string& line) {
  return (line.find("Assertion") != std::string::npos &&
          line.find("failed") != std::string::npos) ||
         line.find("terminate called") != std::string::npos ||
         line.find("what():") != std::string::npos;
}

// What err (the call's standard error) said of an abort, quoted: the last
// few of its lines that abortLine knows, from its last 2 KiB only, since
// the routine may write without end; empty when none is there.
std::string abortQuote(const std::string& err) {
  constexpr std::size_t kTail = 2048;
  constexpr std::size_t kMostLines = 3;
  const std::string tail =
      err.size() > kTail ? err.substr(err.size() - kTail) : err;
  std::vector<std::string> said;
  std::size_t from = 0;
  while (from < tail.size()) {
    const std::size_t end = tail.find('\n', from);
    const std::size_t to = end == std::string::npos ? tail.size() : end;
    const std::string line = tail.substr(from, to - from);
    const std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && abortLine(line)) {
      said.push_back("\"" + firstLine(line.substr(text)) + "\"");
    }
    from = to + 1;
  }
  std::string quote;
  const std::size_t first =
      said.size() > kMostLines ? said.size() - kMostLines : 0;
  for (std::size_t k = first; k < said.size(); ++k) {
    quote += (quote.empty() ? "" : ", ") + said[k];
  }
  return quote;
}

// The sentence of a call ended by signal, with the advice that the signal
// calls for; err is what the call wrote on standard error.
std::string crash(Lang lang, const std::string& name, const std::string& n,
                  int signal, const std::string& err) {
  std::string signalName;
  std::string what;
  signalWords(lang, signal, signalName, what);
  switch (signal) {
    case SIGFPE:
      return say(lang, Sentence::kCrashedDivision, {signalName, what, name, n});
    case SIGSYS:
      return say(lang, Sentence::kCrashedSyscall, {signalName, what, name, n});
    case SIGABRT: {
      const std::string quote = abortQuote(err);
      return quote.empty() ? say(lang, Sentence::kCrashedAbort,
                                 {signalName, what, name, n})
                           : say(lang, Sentence::kCrashedAborted,
                                 {signalName, what, name, n, quote});
    }
    default:
      return say(lang, Sentence::kCrashed, {signalName, what, name, n});
  }
}

// Whether the call's runner ended because it could not write its reply:
// the routine closed the judge's pipes.
bool lostPipes(const Call& call) {
  return call.ended == Ended::kExited &&
         call.status == protocol::kLostPipesStatus;
}

// The sentence of a call that outlasted its limit, held or not.
std::string hang(const CallSeen& seen, const std::string& name,
                 const std::string& n) {
  const std::string seconds =
      number(static_cast<std::int64_t>((seen.limitMs + 500) / 1000));
  return say(seen.lang, seen.held ? Sentence::kHungHeld : Sentence::kHung,
             {seconds, name, n});
}

// The fault of a runner that ended before buscar was first called, when
// only the routine's constructors had run; none for the endings that tell
// it otherwise (a refused call names itself as early).
Failure earlyFault(const CallSeen& seen, const Call& call) {
  const Lang lang = seen.lang;
  switch (call.ended) {
    case Ended::kSignal: {
      std::string signalName;
      std::string what;
      signalWords(lang, call.signal, signalName, what);
      return failure(seen.current,
                     say(lang, Sentence::kCrashedEarly, {signalName, what}));
    }
    case Ended::kExited:
      return failure(seen.current,
                     say(lang, Sentence::kEndedEarly, {number(call.status)}));
    case Ended::kHung:
      return failure(Criterion::kNoHang,
                     say(lang, Sentence::kHungEarly,
                         {number(static_cast<std::int64_t>(
                             (seen.limitMs + 500) / 1000))}));
    default:
      return {};
  }
}

// The fault of a call that ended other than by a return, but for the
// endings that are no fault of the routine's (kNoRuntime, kNoStart).
Failure endingFault(const CallSeen& seen, const contract::Case& c,
                    const Call& call) {
  const Lang lang = seen.lang;
  if (call.early) {
    Failure early = earlyFault(seen, call);
    if (early.found) {
      return early;
    }
  }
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
      return failure(seen.current, crash(lang, name, n, call.signal, call.err));
    case Ended::kExited:
      return failure(seen.current,
                     lostPipes(call)
                         ? say(lang, Sentence::kClosedPipes, {name, n})
                         : say(lang, Sentence::kEndedProcess,
                               {number(call.status), name, n}));
    case Ended::kHung:
      return failure(Criterion::kNoHang, hang(seen, name, n));
    case Ended::kRunaway:
      return failure(Criterion::kThreads,
                     onCase(lang, c) +
                         say(lang, Sentence::kTooManyStarts, {number(starts)}));
    case Ended::kRefused:
      return failure(seen.current, refusal(lang, call.reply, name, n));
    case Ended::kThreadsBefore:
      return failure(Criterion::kThreads,
                     say(lang, Sentence::kThreadsBefore, {name, n}));
    case Ended::kThreadsUnseen:
      return failure(Criterion::kThreads, unseen(lang, call, name, n));
    case Ended::kGarbled:
    case Ended::kReturned:
    case Ended::kOwnFault:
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

// Whether call ended in a way that earlyFault tells: a crash, an exit or
// a hang of a runner before buscar was first called.
bool toldEarly(const Call& call) {
  return call.early &&
         (call.ended == Ended::kSignal || call.ended == Ended::kExited ||
          call.ended == Ended::kHung);
}

// The ending of a call that toldEarly, in a few words that say buscar was
// never called: "the routine's file crashed with signal SIGSEGV before
// buscar was first called", ...
std::string earlyWords(Lang lang, const Call& call) {
  if (call.ended == Ended::kHung) {
    return say(lang, Sentence::kWhyHungEarly);
  }
  if (call.ended == Ended::kExited) {
    return say(lang, Sentence::kWhyEndedEarly);
  }
  std::string name;
  std::string what;
  signalWords(lang, call.signal, name, what);
  return say(lang, Sentence::kWhyCrashedEarly, {name});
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
      return say(lang, lostPipes(call) ? Sentence::kWhyClosedPipes
                                       : Sentence::kWhyEnded);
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
    case Ended::kThreadsBefore:
      return say(lang, Sentence::kWhyThreadsBefore);
    case Ended::kThreadsUnseen:
      return say(lang, Sentence::kWhyThreadsUnseen);
    case Ended::kGarbled:
    case Ended::kReturned:
    case Ended::kOwnFault:
    case Ended::kNoRuntime:
    case Ended::kNoStart:
      break;
  }
  return say(lang, Sentence::kWhyGarbled);
}

// One fault, one sentence: f.ended, the fault of call, stays whole when no
// call has ended so under another criterion before, with a short sentence
// for the criterion that it breaks when that is not current; else it only
// says that current could not be checked because of that first one. An
// ending before buscar was first called is told without a case, since none
// was tried.
void tellOnce(const CallSeen& seen, const contract::Case& c, const Call& call,
              CallFault& f) {
  const Lang lang = seen.lang;
  const bool early = toldEarly(call);
  const std::string why =
      early ? earlyWords(lang, call) : endingWords(lang, call);
  const std::string name = pick(lang, c.name);
  const std::string n = number(contract::count(c));
  f.ending = call.ended;
  f.early = early;
  const Criterion first = seen.firstMet[endingSlot(call.ended, early)];
  if (first != Criterion::kCount && first != seen.current) {
    const std::string title = say(lang, rowOf(first).title);
    f.again = true;
    f.ended.sentence =
        early ? say(lang, Sentence::kNotCheckedEarly, {why, title})
              : say(lang, Sentence::kNotCheckedAgain, {why, name, n, title});
    f.ended.log.clear();
    return;
  }
  if (f.ended.breaks != seen.current) {
    const std::string title = say(lang, rowOf(seen.current).title);
    f.told = early ? say(lang, Sentence::kSeeUnderEarly, {why, title})
                   : say(lang, Sentence::kSeeUnder, {why, name, n, title});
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
    case Ended::kOwnFault: {
      // A fault of the judge's own code is no verdict on the routine. One
      // that the routine dressed so still ends in this error, never a pass.
      std::string signal;
      std::string what;
      signalWords(Lang::kEn, call.signal, signal, what);
      f.internal = "the judge's own code in the runner crashed with signal " +
                   signal + " during case '" + pick(Lang::kEn, c.name) +
                   "' (n = " + number(contract::count(c)) + ")";
      return;
    }
    default:
      f.hung = call.ended == Ended::kHung;
      f.ended = endingFault(seen, c, call);
      tellOnce(seen, c, call, f);
      return;
  }
}

// The folder that the judge's own files are in, as their debug records name
// it, with its last '/': the one above this file's room.
std::string judgeFolder() {
  const std::string& sources = judgeSources();
  return sources.empty() ? std::string() : sources + "/";
}

// Whether frame, a line of a sanitizer's stack, names a file of the judge's
// own code: right in the judge's folder, or in the runner's or the
// protocol's below it (not in another one below it, such as the tests'
// routines).
bool inJudgesCode(const std::string& frame) {
  const std::string folder = judgeFolder();
  const std::size_t at = frame.find(" " + folder);
  if (folder.size() < 2 || at == std::string::npos) {
    return false;
  }
  const std::size_t name = at + 1;
  const std::size_t end = frame.find(':', name + folder.size());
  if (end == std::string::npos) {
    return false;
  }
  const std::string file = frame.substr(name, end - name);
  return isJudgesFolder(file.substr(0, file.rfind('/')),
                        folder.substr(0, folder.size() - 1));
}

// The lines of text.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::size_t to = end == std::string::npos ? text.size() : end;
    lines.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

// The top frame of each access in the first data race that err reports.
std::vector<std::string> raceFrames(const std::string& err) {
  std::vector<std::string> frames;
  const std::size_t at = err.find("WARNING: ThreadSanitizer: data race");
  if (at == std::string::npos) {
    return frames;
  }
  const std::vector<std::string> lines = linesOf(err.substr(at));
  for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.rfind("WARNING: ThreadSanitizer:", 0) == 0 ||
        line.rfind("SUMMARY:", 0) == 0) {
      break;
    }
    const bool access = line.find(" of size ") != std::string::npos &&
                        line.find(" at 0x") != std::string::npos;
    if (access && lines[k + 1].find("#0 ") != std::string::npos) {
      frames.push_back(lines[k + 1]);
    }
  }
  return frames;
}

// The top frames of the race that err reports, on one line.
std::string ownRaceFrames(const std::string& err) {
  std::string out;
  for (const std::string& frame : raceFrames(err)) {
    const std::size_t from = frame.find_first_not_of(' ');
    out += (out.empty() ? "" : "; ") +
           (from == std::string::npos ? frame : frame.substr(from));
  }
  return out;
}

}  // namespace

bool judgesOwnRace(const std::string& err) {
  const std::vector<std::string> frames = raceFrames(err);
  return frames.size() >= 2 &&
         std::all_of(frames.begin(), frames.end(), inJudgesCode);
}

std::size_t endingSlot(Ended ending, bool early) {
  return static_cast<std::size_t>(ending) + (early ? kEndings : 0);
}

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
  if (judgesOwnRace(call.log)) {
    f.internal =
        "ThreadSanitizer found a data race in the judge's own code "
        "in the runner, not the routine's, during case '" +
        pick(Lang::kEn, c.name) + "' (n = " + n +
        "): " + ownRaceFrames(call.log);
    return f;
  }
  f.ended = sanitizerFault(seen.lang, name, n, call.log);
  if (f.ended.found) {
    return f;
  }
  if (!seen.printingJudged) {
    f.printed = printedFault(seen.lang, name, n, call);
    printedOnce(seen, f);
  }
  classifyEnding(seen, c, call, f);
  return f;
}

}  // namespace judge
