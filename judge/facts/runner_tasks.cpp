#include "runner_tasks.h"

#include <time.h>

#include <cerrno>

#include "proc_tree.h"

namespace judge {

namespace {

constexpr int kPauseMs = 2;

void rest() {
  const timespec step{0, kPauseMs * 1000000L};
  nanosleep(&step, nullptr);
}

// Whether list holds task tid; a list longer than it keeps holds every task
// past its end, so that no fresh task is made up of one not kept.
bool holds(const TaskList& list, long tid) {
  if (list.count > kListedTasks) {
    return true;
  }
  for (int i = 0; i < list.count; ++i) {
    if (list.tid[i] == tid) {
      return true;
    }
  }
  return false;
}

// The tasks of process pid that before does not hold, now; -1 when they
// cannot be listed.
int freshNow(pid_t pid, const TaskList& before, int& error) {
  int fresh = 0;
  const bool read =
      forEachTask(pid, [&](long tid) { fresh += holds(before, tid) ? 0 : 1; });
  if (!read) {
    error = errno != 0 ? errno : EIO;
    return -1;
  }
  return fresh;
}

}  // namespace

TaskList listTasks(pid_t pid) {
  TaskList list;
  const bool read = forEachTask(pid, [&](long tid) {
    if (list.count < kListedTasks) {
      list.tid[list.count] = tid;
    }
    ++list.count;
  });
  if (!read) {
    list.error = errno != 0 ? errno : EIO;
    list.count = 0;
  }
  return list;
}

TaskList tasksAtMost(pid_t pid, int most) {
  TaskList list = listTasks(pid);
  for (int waited = 0;
       list.error == 0 && list.count > most && waited < kTaskGraceMs;
       waited += kPauseMs) {
    rest();
    list = listTasks(pid);
  }
  return list;
}

int tasksOutliving(pid_t pid, const TaskList& before, int& error) {
  int fresh = freshNow(pid, before, error);
  for (int waited = 0; fresh > 0 && waited < kTaskGraceMs; waited += kPauseMs) {
    rest();
    fresh = freshNow(pid, before, error);
  }
  return fresh;
}

}  // namespace judge
