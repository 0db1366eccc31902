// Which of a runner's threads did how much of one call's work, and which of
// them were still there once the call had returned, as the kernel shows them
// to the judge in /proc/PID/task: the facts behind the rules that bind each
// range to a thread of its own, the fallback to the calling thread, and each
// thread's life to the call. Nothing here passes through the runner's
// descriptors, which the routine can reach.
#ifndef JUDGE_TASK_SHARES_H
#define JUDGE_TASK_SHARES_H

namespace judge {

struct Watch;

// The threads besides the caller whose times are kept one by one: eight
// workers and a few more, which are a fault already.
constexpr int kShareTasks = 16;

// One call's threads, in milliseconds of processor time.
struct TaskFacts {
  bool read = false;  // the runner was found and its tasks read
  int workers = 0;    // threads besides the caller seen during the call
  double workerMs[kShareTasks] = {};  // the first of them, in the order seen:
                                      // at least what each used
  double callerMs = 0;  // the calling thread's (the runner's first)
  double lowMs = 0;     // the least that the whole process can have used
  double highMs = 0;    // the most
  double unseenMs = 0;  // the most that no sample showed of any thread: a
                        // thread's last moments before it ended, or all of
                        // one that came and went between two samples
  int outlived = 0;     // threads started during the call still there once
                        // it had returned, and a moment more
};

// Waits, a moment at most, for the threads that the call started to leave
// /proc, sampling w; then reads the facts from it. lowMs and highMs bound
// the whole process's time by its ticks, which count every thread, the ones
// that no sample saw included.
TaskFacts taskFacts(Watch& w, double lowMs, double highMs);

// An even share's fraction that a thread must reach at least, and may reach
// at most, where the work is split in eight equal ranges: far from what the
// cache, a shared core or a busy moment make of equal work, near enough to
// tell a thread that did none, or two ranges' worth.
constexpr double kLeastShare = 1.0 / 3;
constexpr double kMostShare = 3;

// What a call's threads showed, against the rule for its kind.
enum class Binding {
  kHeld,           // the facts agree with the rule
  kUnread,         // the runner's threads could not be read
  kOutlived,       // threads of the call were alive after it
  kThreadCount,    // not eight threads besides the caller
  kIdleWorker,     // a worker did far less than its range
  kBusyWorker,     // a worker did far more than its range
  kCallerIdle,     // the calling thread did not scan the failed range
  kCallerNotAlone  // with every start failing, others did the work
};

// The rule for a call whose starts all succeed and whose scan runs to the
// end (no solution), or whose work alone is not judged (a solution, where a
// scan may stop early: only the lives then); failAt >= 0 when that one start
// fails, so that the calling thread must scan at least that range; failAll
// when every start fails. ownRangeMs is what the routine's own scan, with
// every start failing, took for an eighth of the masks at this size (0 when
// unknown): the calling thread's scan may be far faster per mask than the
// workers', and its floor is then that of its own speed. worst gets the
// share of the worker (or caller) that broke the rule, in even shares.
Binding judgeBinding(const TaskFacts& t, bool fullScan, int failAt,
                     bool failAll, double ownRangeMs, double& worst);

}  // namespace judge

#endif
