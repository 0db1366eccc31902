/*
 * Turns what was observed of a watched call's threads into a sentence for the reader, or into
 * nothing. judgeBinding picks the rule that was broken and leaves in worst the share that goes
 * with it. The switch then words that verdict in the asked language, with the size and seed to
 * repeat the call.
 */
#include "bound_calls.h"

#include <cstdio>

#include "task_shares.h"

namespace judge {

namespace {

// A share in even shares as a percentage, or as times, for the sentences.
std::string percent(double evenShares) {
  // Takes a fraction of one even share: 0.25 gives "25", rounded to a whole number with no percent
  // sign.
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", 100 * evenShares);
  return text;
}

std::string times(double evenShares) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", evenShares);
  return text;
}

// How the workers were let run in q, said before the thread's share.
std::string paceWords(Lang lang, const CallRequest& q) {
  if (q.pace != protocol::kAhead) {
    return "";
  }
  return say(lang, Sentence::kPaceAhead);
}

}  // namespace

std::string bindingFault(Lang lang, std::uint64_t seed, const CallRequest& q,
                         bool solution, const Observed& seen,
                         double ownRangeMs) {
  const TaskFacts& t = seen.tasks;
  double worst = 0;
  // A solution may end the scan early, so uneven shares prove nothing then; with failAll no worker
  // starts to share the masks.
  const bool fullScan = !solution && !q.failAll;
  const Binding b =
      judgeBinding(t, fullScan, q.failAt, q.failAll, ownRangeMs, worst);
  if (b == Binding::kHeld) {
    return "";
  }
  // The count of values held, even where q.n gives buscar another n.
  const std::string n = std::to_string(q.values.size());
  const std::string seedText = std::to_string(seed);
  std::string sentence;
  switch (b) {
    case Binding::kUnread:
      sentence = say(lang, Sentence::kTasksUnread, {n, seedText});
      break;
    case Binding::kOutlived:
      sentence = say(lang, Sentence::kThreadsOutlived,
                     {std::to_string(t.outlived), n, seedText});
      break;
    case Binding::kThreadCount:
      sentence = say(lang, Sentence::kTimedThreadCount,
                     {n, seedText, std::to_string(t.workers)});
      break;
    case Binding::kIdleWorker:
      sentence = say(lang, Sentence::kIdleWorker,
                     {n, seedText, paceWords(lang, q), percent(worst)});
      break;
    case Binding::kBusyWorker:
      sentence = say(lang, Sentence::kBusyWorker,
                     {n, seedText, paceWords(lang, q), times(worst)});
      break;
    case Binding::kCallerIdle:
      sentence = say(lang, Sentence::kCallerIdle,
                     {n, seedText, std::to_string(q.failAt), percent(worst)});
      break;
    case Binding::kCallerNotAlone:
      // worst counts even shares, each an eighth of the masks, so dividing by 8 gives the part of
      // the whole: 4 shares become "50".
      sentence = say(lang, Sentence::kCallerNotAlone,
                     {n, seedText, percent(worst / 8)});
      break;
    // Already returned above, so sentence is never left empty by this case.
    case Binding::kHeld:
      break;
  }
  return sentence;
}

}  // namespace judge
