// Every sentence that the judge says, in English and in Spanish. A sentence
// is picked by its id and filled by position: {0}, {1}, ... stand for the
// arguments in order. Both languages of a sentence have the same
// placeholders, which the judge's tests hold them to.
#ifndef JUDGE_MESSAGES_H
#define JUDGE_MESSAGES_H

#include <string>
#include <vector>

namespace judge {

enum class Lang { kEnglish, kSpanish };

// A text given in both languages, such as the name of a case.
struct Text {
  std::string en;
  std::string es;
};

enum class Sentence {
  kOnCase,
  kEndedProcess,
  kCrashed,
  kCrashedDivision,
  kCrashedAborted,
  kCrashedAbort,
  kCrashedSyscall,
  kClosedPipes,
  kHung,
  kHungHeld,
  kUntimedSpent,
  kNotChecked,
  kNotCheckedAgain,
  kSeeUnder,
  kNotCheckedEarly,
  kNotApplicable,
  kSeeUnderEarly,
  kWhyHung,
  kWhyCrashed,
  kWhyEnded,
  kWhyClosedPipes,
  kWhyRefused,
  kWhyGarbled,
  kWhyWroteValues,
  kWhyReadPast,
  kWhyRunaway,
  kWhyThreadsBefore,
  kWhyCrashedEarly,
  kWhyEndedEarly,
  kWhyHungEarly,
  kGarbled,
  kRefused,
  kRefusedEarly,
  kCrashedEarly,
  kEndedEarly,
  kHungEarly,
  kThreadsBefore,
  kRefusedReach,
  kRefusedSignal,
  kRefusedAffinity,
  kRefusedProcess,
  kRefusedGuard,
  kRefusedLimits,
  kRefusedKernel,
  kWroteValues,
  kReadPast,
  kReadPast64,
  kPrinted,
  kStdout,
  kStderr,
  kStdoutTerminal,
  kStderrTerminal,
  kNoTerminal,
  kPrintedAll,
  kPrintedFirst,
  kOneLine,
  kLines,
  kNotCheckedPrinted,
  kWrongAnswer,
  kWantNone,
  kWantMask,
  kLostMasks,
  kZeroReplaced,
  kLaterReplaced,
  kFirstKept,
  kFoldsCollided,
  kReadBeforeJoin,
  kSharedRecord,
  kBitsBeyond,
  kNegativeN,
  kAbove64,
  kSum32,
  kBadSum,
  kUnexplained,
  kTooManyStarts,
  kStartCount,
  kStartCountNoValues,
  kJoinedEarly,
  kStrayJoin,
  kNeverJoined,
  kLiveThreads,
  kSerial,
  kRangeOwnOnlyHeld,
  kRangeNotOwn,
  kRangeNotBound,
  kRangeShared,
  kFailedStartWrong,
  kFailedStartWhen,
  kAfterFailedStarts,
  kRace,
  kMemoryFault,
  kLeak,
  kLeakSome,
  kLeakGrowth,
  kReportLost,
  kReportLostEnded,
  kSanitizerMissing,
  kTimedNotJudged,
  kNoRuntime,
  kProbeSilent,
  kParallelismSeed,
  kParallelismWrong,
  kParallelismSlow,
  kParallelismSlowScan,
  kOwnScanNoWork,
  kOwnScanParallel,
  kOtherThreads,
  kThreadsNoGrowth,
  kTooLittleWork,
  kOneThreadWorked,
  kSerialWorked,
  kTasksUnread,
  kThreadsOutlived,
  kTimedThreadCount,
  kIdleWorker,
  kBusyWorker,
  kCallerIdle,
  kCallerNotAlone,
  kOtherProcesses,
  kParallelismSpeeds,
  kParallelismGrowth,
  kOneProcessor,
  kOneProcessorOnly,
  kNotJudgedAsTold,
  kProcessors,
  kParallelismOk,
  kNotRun,
  kProgramOk,
  kProgramFailed,
  kProgramOutput,
  kProgramDiffers,
  kProgramWrongAnswer,
  kProgramTimedOut,
  kProgramSignal,
  kProgramHungAgain,
  kProgramCrashedAgain,
  kProgramUnread,
  kProgramSerial,
  kProgramUneven,
  kProgramImpossible,
  kProgramImpossibleOwn,
  kRetry,
  kCheckingUnder,
  kTimingProcessors,
  kTimingReference,
  kTimingTry,
  kBuiltFrom,
  kReportIn,
  kAllPass,
  kSomeFail,
  kSomeFailNotChecked,
  kSomeFailOneNotChecked,
  kSomeNotJudged,
  kOneNotJudged,
  kPass,
  kFail,
  kSkip,
  kNotJudged,
  kNotCheckedWord,
  kNotApplicableWord,
  kJudgeFrames,
  kCriterionAnswers,
  kCriterionThreads,
  kCriterionFailedStarts,
  kCriterionValuesReadOnly,
  kCriterionWritesNothing,
  kCriterionNoHang,
  kCriterionNoRace,
  kCriterionNoMemoryError,
  kCriterionParallelism,
  kCriterionProgram,
  kThreadsUnseenFds,
  kThreadsUnseenFdsAfter,
  kThreadsUnseen,
  kThreadsUnseenAfter,
  kWhyThreadsUnseen,
  kRangeProbeHung,
  kCount
};

// One sentence in both languages.
struct Wording {
  Sentence id;       // which sentence
  const char* name;  // its name for programs (judge --describe): snake_case,
                     // unique, and kept once given, so that what refers to
                     // it stays right when the words change
  const char* en;    // in English
  const char* es;    // in Spanish, with the same placeholders
};

// The table, one row per id, in the order of Sentence.
const std::vector<Wording>& sentences();

// The name of sentence id ("wrong_answer", ...); "?" for no sentence.
const char* nameOf(Sentence id);

// The sentence id in lang, its placeholders filled with args.
std::string say(Lang lang, Sentence id,
                const std::vector<std::string>& args = {});

const std::string& pick(Lang lang, const Text& text);

// The locale's language, LC_ALL, LC_MESSAGES or LANG (the first that is
// set and not empty), when it is English ("en..."); Spanish otherwise, as
// the course program speaks: for a Spanish locale, and for one that names
// neither language (C, POSIX, fr_FR) or none at all.
Lang langFromEnvironment();

}  // namespace judge

#endif
