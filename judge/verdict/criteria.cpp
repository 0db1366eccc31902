#include "criteria.h"

#include <algorithm>
#include <initializer_list>

#include "json_text.h"

namespace judge {

namespace {

using S = Sentence;

// The list of a criterion: a call's endings and its own, in the order of
// Sentence, each once.
std::vector<Sentence> joined(std::vector<Sentence> calls,
                             std::initializer_list<Sentence> own) {
  calls.insert(calls.end(), own);
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  return calls;
}

// A call that ends as one under another criterion did first leaves the
// criterion not checked, in a sentence that names that ending in a few
// words; one that ended before buscar was first called names no case. A
// call whose threads the runner could not list is told so under threads.
const std::vector<Sentence> kEndingWords = {S::kNotCheckedAgain,
                                            S::kNotCheckedEarly,
                                            S::kWhyHung,
                                            S::kWhyCrashed,
                                            S::kWhyEnded,
                                            S::kWhyClosedPipes,
                                            S::kWhyRefused,
                                            S::kWhyGarbled,
                                            S::kWhyWroteValues,
                                            S::kWhyReadPast,
                                            S::kWhyRunaway,
                                            S::kWhyThreadsBefore,
                                            S::kWhyCrashedEarly,
                                            S::kWhyEndedEarly,
                                            S::kWhyHungEarly,
                                            S::kThreadsUnseenFds,
                                            S::kThreadsUnseenFdsAfter,
                                            S::kThreadsUnseen,
                                            S::kThreadsUnseenAfter,
                                            S::kWhyThreadsUnseen};

// What any untimed call can end with other than a return, each sentence
// that classifyCall may say of the criterion being checked: a crash, a hang, a
// refused call, a write into the values... (its sanitizer's report is the
// sanitized runners' own, and each criterion names it apart).
const std::vector<Sentence> kAnyCall = joined(
    kEndingWords, {S::kOnCase,          S::kEndedProcess,    S::kCrashed,
                   S::kCrashedDivision, S::kCrashedAborted,  S::kCrashedAbort,
                   S::kCrashedSyscall,  S::kClosedPipes,     S::kHung,
                   S::kNotChecked,      S::kGarbled,         S::kRefused,
                   S::kRefusedEarly,    S::kCrashedEarly,    S::kEndedEarly,
                   S::kHungEarly,       S::kThreadsBefore,   S::kRefusedReach,
                   S::kRefusedSignal,   S::kRefusedAffinity, S::kRefusedProcess,
                   S::kRefusedGuard,    S::kRefusedLimits,   S::kRefusedKernel,
                   S::kWroteValues,     S::kReadPast,        S::kReadPast64,
                   S::kTooManyStarts});

// The lists follow the order of Sentence. Where a list names a sentence of
// classifyCall (a call that crashed, hung, was refused, ...), it is because
// that criterion was being checked when the call went so: the fault fails
// the criterion being checked with it, as well as the one it breaks.
const std::vector<CriterionRow> kTable = {
    {"compiles",
     Part::kBuild,
     Criterion::kCount,
     2,
     S::kCount,
     {},
     {"not_cpp", "not_a_file", "no_cpp", "several_cpp", "not_text", "too_large",
      "no_compile", "compiler_output", "compile_memory", "compile_timeout",
      "include_not_file", "no_link", "link_timeout", "empty", "no_buscar"}},
    {"no_system_names",
     Part::kBuild,
     Criterion::kCount,
     3,
     S::kCount,
     {},
     {"names", "thread_starters", "raw_syscall", "instruction_in",
      "syscall_function", "and_more", "include_refused", "include_outside",
      "sanitizer_controls", "sanitizer_tests", "inline_assembly"}},
    {"answers",
     Part::kUntimed,
     Criterion::kAnswers,
     15,
     S::kCriterionAnswers,
     joined(kAnyCall, {S::kHungHeld,      S::kWrongAnswer,    S::kWantNone,
                       S::kWantMask,      S::kLostMasks,      S::kZeroReplaced,
                       S::kLaterReplaced, S::kFirstKept,      S::kFoldsCollided,
                       S::kFoldsUnseen,   S::kReadBeforeJoin, S::kSharedRecord,
                       S::kBitsBeyond,    S::kNegativeN,      S::kAbove64,
                       S::kSum32,         S::kBadSum,         S::kUnexplained,
                       S::kRace,          S::kMemoryFault}),
     {}},
    {"threads",
     Part::kUntimed,
     Criterion::kThreads,
     20,
     S::kCriterionThreads,
     joined(kAnyCall, {S::kHungHeld, S::kStartCount, S::kStartCountNoValues,
                       S::kJoinedEarly, S::kStrayJoin, S::kNeverJoined,
                       S::kLiveThreads, S::kRangeNotOwn, S::kRangeOwnOnlyHeld,
                       S::kRangeNotBound, S::kSerial, S::kRangeShared, S::kRace,
                       S::kMemoryFault, S::kSeeUnder, S::kRangeProbeHung}),
     {}},
    {"failed_starts",
     Part::kUntimed,
     Criterion::kFailedStarts,
     5,
     S::kCriterionFailedStarts,
     joined(kAnyCall,
            {S::kNotApplicable, S::kHungHeld, S::kStrayJoin, S::kNeverJoined,
             S::kFailedStartWrong, S::kFailedStartWhen, S::kAfterFailedStarts,
             S::kRace, S::kMemoryFault}),
     {}},
    {"values_read_only",
     Part::kUntimed,
     Criterion::kValuesReadOnly,
     5,
     S::kCriterionValuesReadOnly,
     {S::kSeeUnder, S::kWhyWroteValues, S::kWhyReadPast, S::kWroteValues,
      S::kReadPast, S::kReadPast64},
     {}},
    // Its own calls, on terminals, are checked under it: a call that ends
    // there in any other way than a return is told under it too.
    {"writes_nothing",
     Part::kUntimed,
     Criterion::kWritesNothing,
     5,
     S::kCriterionWritesNothing,
     joined(kAnyCall, {S::kHungHeld, S::kPrinted, S::kStdout, S::kStderr,
                       S::kStdoutTerminal, S::kStderrTerminal, S::kNoTerminal,
                       S::kPrintedAll, S::kPrintedFirst, S::kOneLine, S::kLines,
                       S::kRace, S::kMemoryFault}),
     {}},
    {"no_hang",
     Part::kUntimed,
     Criterion::kNoHang,
     5,
     S::kCriterionNoHang,
     {S::kHung, S::kHungHeld, S::kUntimedSpent, S::kSeeUnder, S::kSeeUnderEarly,
      S::kWhyHung, S::kWhyHungEarly, S::kHungEarly},
     {}},
    // Its runner's calls let the workers run together, never held: a hang
    // there is never one of held workers.
    {"no_race",
     Part::kUntimed,
     Criterion::kNoRace,
     5,
     S::kCriterionNoRace,
     joined(kAnyCall,
            {S::kNotApplicable, S::kRace, S::kReportLost, S::kReportLostEnded,
             S::kSanitizerMissing, S::kNoRuntime, S::kProbeSilent}),
     {}},
    {"no_memory_error",
     Part::kUntimed,
     Criterion::kNoMemoryError,
     5,
     S::kCriterionNoMemoryError,
     joined(kAnyCall, {S::kHungHeld, S::kMemoryFault, S::kLeak, S::kLeakSome,
                       S::kLeakGrowth, S::kReportLost, S::kReportLostEnded,
                       S::kSanitizerMissing, S::kNoRuntime, S::kProbeSilent}),
     {}},
    // The timed calls never hold the workers, and take at most 26 values:
    // neither a hang of held workers nor a read past the 64th value.
    {"parallelism",
     Part::kTimed,
     Criterion::kParallelism,
     20,
     S::kCriterionParallelism,
     {S::kOnCase,
      S::kEndedProcess,
      S::kCrashed,
      S::kCrashedDivision,
      S::kCrashedAborted,
      S::kCrashedAbort,
      S::kCrashedSyscall,
      S::kClosedPipes,
      S::kHung,
      S::kNotChecked,
      S::kNotCheckedAgain,
      S::kNotCheckedEarly,
      S::kWhyHung,
      S::kWhyCrashed,
      S::kWhyEnded,
      S::kWhyClosedPipes,
      S::kWhyRefused,
      S::kWhyGarbled,
      S::kWhyWroteValues,
      S::kWhyReadPast,
      S::kWhyRunaway,
      S::kWhyThreadsBefore,
      S::kWhyCrashedEarly,
      S::kWhyEndedEarly,
      S::kWhyHungEarly,
      S::kGarbled,
      S::kRefused,
      S::kRefusedEarly,
      S::kCrashedEarly,
      S::kEndedEarly,
      S::kHungEarly,
      S::kThreadsBefore,
      S::kRefusedReach,
      S::kRefusedSignal,
      S::kRefusedAffinity,
      S::kRefusedProcess,
      S::kRefusedGuard,
      S::kRefusedLimits,
      S::kRefusedKernel,
      S::kWroteValues,
      S::kReadPast,
      S::kPrinted,
      S::kStdout,
      S::kStderr,
      S::kPrintedAll,
      S::kPrintedFirst,
      S::kOneLine,
      S::kLines,
      S::kNotCheckedPrinted,
      S::kWantNone,
      S::kTooManyStarts,
      S::kRace,
      S::kMemoryFault,
      S::kTimedNotJudged,
      S::kParallelismWrong,
      S::kParallelismSlow,
      S::kParallelismSlowScan,
      S::kOwnScanNoWork,
      S::kOwnScanParallel,
      S::kOtherThreads,
      S::kThreadsNoGrowth,
      S::kTooLittleWork,
      S::kOneThreadWorked,
      S::kSerialWorked,
      S::kTasksUnread,
      S::kThreadsOutlived,
      S::kTimedThreadCount,
      S::kIdleWorker,
      S::kBusyWorker,
      S::kCallerIdle,
      S::kCallerNotAlone,
      S::kOtherProcesses,
      S::kOneProcessor,
      S::kOneProcessorOnly,
      S::kProcessors,
      S::kThreadsUnseenFds,
      S::kThreadsUnseenFdsAfter,
      S::kThreadsUnseen,
      S::kThreadsUnseenAfter,
      S::kWhyThreadsUnseen},
     {}},
    {"program",
     Part::kTimed,
     Criterion::kProgram,
     10,
     S::kCriterionProgram,
     {S::kNotChecked,        S::kNotCheckedPrinted,   S::kTimedNotJudged,
      S::kOneProcessor,      S::kOneProcessorOnly,    S::kNotJudgedAsTold,
      S::kProcessors,        S::kProgramFailed,       S::kProgramOutput,
      S::kProgramDiffers,    S::kProgramWrongAnswer,  S::kProgramTimedOut,
      S::kProgramSignal,     S::kProgramHungAgain,    S::kProgramCrashedAgain,
      S::kProgramUnread,     S::kProgramSerial,       S::kProgramUneven,
      S::kProgramImpossible, S::kProgramImpossibleOwn},
     {}},
};

// The names of row's sentences, the judge's and the build's.
std::vector<std::string> namesOf(const CriterionRow& row) {
  std::vector<std::string> out;
  for (const Sentence s : row.said) {
    out.emplace_back(nameOf(s));
  }
  out.insert(out.end(), row.built.begin(), row.built.end());
  return out;
}

}  // namespace

const std::vector<CriterionRow>& criteria() { return kTable; }

const CriterionRow& rowOf(Criterion id) {
  return kTable[static_cast<std::size_t>(kBuildCriteria) +
                static_cast<std::size_t>(id)];
}

const char* partName(Part part) {
  switch (part) {
    case Part::kBuild:
      return "build";
    case Part::kUntimed:
      return "untimed";
    case Part::kTimed:
      break;
  }
  return "timed";
}

bool timed(Criterion id) { return rowOf(id).part == Part::kTimed; }

std::string criteriaJson() {
  std::string out = "[";
  const char* comma = "";
  for (const CriterionRow& row : kTable) {
    out += comma;
    out += "{\"id\": " + jsonString(row.id) +
           ", \"part\": " + jsonString(partName(row.part)) +
           ", \"points\": " + std::to_string(row.points) +
           ", \"sentences\": " + jsonStrings(namesOf(row)) + "}";
    comma = ", ";
  }
  return out + "]";
}

}  // namespace judge
