// The runner's threads as the judge itself lists them in /proc/PID/task,
// before a call and after it: the facts behind the untimed rules that no
// thread but the runner's own and its runtime's is alive before buscar is
// called, and that none that buscar started outlives the call. The runner
// counts its threads too, from inside the routine's process, where the
// routine can make the count wrong; its count is a hint, never the fact.
#ifndef JUDGE_RUNNER_TASKS_H
#define JUDGE_RUNNER_TASKS_H

#include <sys/types.h>

namespace judge {

// The tasks of one list kept one by one: more than the caller, eight workers
// and a runtime's thread or two is a fault already.
constexpr int kListedTasks = 64;

// How long a task that has ended may still be listed: a joined thread
// leaves /proc only once its exit is done, which a busy machine may delay.
// The same moment that the timed calls allow.
constexpr int kTaskGraceMs = 400;

struct TaskList {
  int error = 0;  // 0 when listed; else the errno of the failed open
  int count = 0;  // tasks listed, the process's first included
  long tid[kListedTasks] = {};  // the first kListedTasks of them
};

// The tasks of process pid, as the kernel lists them now.
TaskList listTasks(pid_t pid);

// The tasks of process pid once it has at most most of them, or the grace
// has passed, or the list cannot be read: the last list.
TaskList tasksAtMost(pid_t pid, int most);

// The tasks of process pid that before does not list, once none is left or
// the grace has passed: the threads that a call started and that outlived
// it. -1, with error set to the errno, when the list cannot be read.
int tasksOutliving(pid_t pid, const TaskList& before, int& error);

}  // namespace judge

#endif
