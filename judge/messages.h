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
  kHung,
  kHungHeld,
  kUntimedSpent,
  kNotChecked,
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
  kWrongAnswer,
  kWantNone,
  kWantMask,
  kLostMasks,
  kZeroReplaced,
  kLaterReplaced,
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
  kJoinedEarly,
  kStrayJoin,
  kNeverJoined,
  kLiveThreads,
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
  kTooLittleWork,
  kOneThreadWorked,
  kImpossibleSpeedup,
  kOtherProcesses,
  kParallelismSpeeds,
  kOneProcessor,
  kProcessors,
  kParallelismOk,
  kNotRun,
  kProgramOk,
  kProgramFailed,
  kProgramOutput,
  kProgramTimedOut,
  kProgramSignal,
  kProgramImpossible,
  kRetry,
  kBuiltFrom,
  kReportIn,
  kAllPass,
  kSomeFail,
  kSomeNotJudged,
  kPass,
  kFail,
  kSkip,
  kNotJudged,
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

// Spanish when LC_ALL, LC_MESSAGES or LANG (the first that is set and not
// empty) begins with "es", English otherwise.
Lang langFromEnvironment();

}  // namespace judge

#endif
