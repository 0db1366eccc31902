// A process's tasks and children as /proc lists them, read from outside:
// how the judge finds a runner behind a sandbox's chain of programs, and
// what a routine left behind.
#ifndef JUDGE_PROC_TREE_H
#define JUDGE_PROC_TREE_H

#include <dirent.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

namespace judge {

// Calls visit with the id of every task of process pid.
template <typename Visit>
void forEachTask(pid_t pid, Visit&& visit) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
  DIR* tasks = opendir(path);
  if (tasks == nullptr) {
    return;
  }
  // The judge's thread alone walks /proc.
  while (const dirent* e = readdir(tasks)) {  // NOLINT(concurrency-mt-unsafe)
    char* end = nullptr;
    const long tid = std::strtol(e->d_name, &end, 10);
    if (end != e->d_name && *end == '\0') {
      visit(tid);
    }
  }
  closedir(tasks);
}

// Calls visit with the id of every child of process pid, whichever of its
// tasks started it.
template <typename Visit>
void forEachChild(pid_t pid, Visit&& visit) {
  forEachTask(pid, [&](long tid) {
    char file[96];
    std::snprintf(file, sizeof file, "/proc/%d/task/%ld/children",
                  static_cast<int>(pid), tid);
    FILE* f = std::fopen(file, "re");
    if (f == nullptr) {
      return;
    }
    long child = 0;
    while (std::fscanf(f, "%ld", &child) == 1) {
      visit(static_cast<pid_t>(child));
    }
    std::fclose(f);
  });
}

}  // namespace judge

#endif
