// What the kernel shows the judge of a runner during one call, read from
// /proc from outside the runner's process. Nothing here comes from the
// runner's reply, which the routine can forge: these are facts, and the
// timed verdicts rest on them.
//
// A runner may be started through a sandbox's chain of programs, so the
// process of the runner is found among the descendants of the one that the
// judge started, by the program that it runs (/proc/PID/exe). Every other
// descendant that uses processor time during the call is work done in other
// processes.
#ifndef JUDGE_OBSERVE_H
#define JUDGE_OBSERVE_H

#include <sys/types.h>

#include <string>

#include "task_shares.h"

namespace judge {

// The tasks of the runner that a watch follows one by one: more than eight
// workers and the caller is a fault at far fewer.
constexpr int kWatchedTasks = 128;

struct TaskTime {
  long tid;         // the task's id
  long first;       // its processor time when first seen, in clock ticks
  long last;        // ... when last seen
  long long ns0;    // its run time when first seen, in nanoseconds
  long long ns;     // ... when last seen; -1 when the kernel shows none
  int lastSample;   // the sample that last saw it
  bool fresh;       // not there when the watch began: started in the call
  int firstSample;  // the sample that first saw it
};

// What task t used between the watch's first and last sight of it, in ms:
// its nanoseconds where the kernel shows them, else its ticks of tickMs.
double taskUsedMs(const TaskTime& t, double tickMs);

// One call's watch: filled by watchBegin and watchSample.
struct Watch {
  pid_t root = -1;       // the process that the judge started
  pid_t runner = -1;     // the runner's process; -1 if not found
  std::string program;   // the runner's program, as a real path
  long runnerFirst = 0;  // the runner's processor time at the start,
                         // all its threads, the ended ones included
  long runnerLast = 0;   // ... at the last sample
  TaskTime task[kWatchedTasks];
  int tasks = 0;             // entries of task in use
  long othersFirst = 0;      // other descendants' processor time at the
                             // start (their children's that they waited
                             // for included)
  long othersLast = 0;       // ... at the last sample
  int samples = 0;           // samples taken so far
  bool stillAtStart = true;  // no task ran when the watch began
  bool stillAtEnd = false;   // ... when it last sampled
};

// What a watch saw, in milliseconds of processor time.
//
// The kernel counts a process's time, its ended threads' included, in
// clock ticks (10 ms, most often), and each living thread's in
// nanoseconds, as of the moment that it last stopped running. So the
// runner's time is known to the nanosecond when one thread alone was seen,
// standing still at both ends of the call (a scan in the calling thread),
// and to two ticks either way otherwise: lowMs and highMs bound it. cpuMs is
// the count in ticks, whatever the call: a thread that came and went
// between two samples is in it alone.
struct Observed {
  bool seen;         // the runner's process was found and read
  double cpuMs;      // the runner's, every thread, over the call
  double busiestMs;  // the one task that used the most
  int busyTasks;     // tasks that used at least a tenth of an even share
  double othersMs;   // other processes of the runner's tree
  double lowMs;      // the least that the runner's processor time can
                     // have been
  double highMs;     // the most
  double slackMs;    // how far cpuMs may be off either way: two ticks
  long anonKiB;      // the runner's resident anonymous memory (RssAnon)
                     // once the call had returned; -1 when unread
  bool busiestMain;  // the busiest task is the runner's first thread, the
                     // one that calls buscar
  TaskFacts tasks;   // each thread's part, and their lives
};

// The process under root (root itself, or one of its descendants) that
// runs program, by the kernel's link to its executable; -1 when none does.
pid_t findRunner(pid_t root, const std::string& program);

// Starts a watch of the tree under root, whose runner runs program. To be
// called right before the request is sent.
void watchBegin(Watch& w, pid_t root, const std::string& program);

// Reads the tree once more; called often during the call, so that a thread
// that ends before the call does is seen with nearly all its time.
void watchSample(Watch& w);

// What the watch saw, after a last sample.
Observed watchEnd(Watch& w);

}  // namespace judge

#endif
