#include "observe.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "proc_tree.h"

namespace judge {

namespace {

// How far down, and how many processes, a tree is walked: a sandbox's
// chain is a handful deep, and a routine's own processes are what this
// looks for, not what it must list to the last.
constexpr int kMaxDepth = 16;
constexpr int kMaxProcesses = 64;

// Reads a small file of /proc whole into text; false if it cannot.
bool readSmall(const char* path, char* text, std::size_t size) {
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) {
    return false;
  }
  const std::size_t got = std::fread(text, 1, size - 1, f);
  std::fclose(f);
  text[got] = '\0';
  return got > 0;
}

// The processor time in a stat line, in clock ticks: utime + stime, and
// with children, cutime + cstime too (the children it has waited for).
// -1 when the line cannot be read. The fields are counted from the last
// ')', since the command name in parentheses may hold anything.
long ticksOf(const char* path, bool children) {
  char text[1024];
  if (!readSmall(path, text, sizeof text)) {
    return -1;
  }
  const char* p = std::strrchr(text, ')');
  if (p == nullptr) {
    return -1;
  }
  // After ") ": the state (field 3), a letter; then fields 4, 5, ...
  // utime is 14, stime 15, cutime 16, cstime 17.
  p += 1;
  while (*p == ' ') {
    ++p;
  }
  while (*p != ' ' && *p != '\0') {
    ++p;
  }
  long field[18] = {};
  for (int k = 4; k <= 17; ++k) {
    char* end = nullptr;
    field[k] = std::strtol(p, &end, 10);
    if (end == p) {
      return -1;
    }
    p = end;
  }
  return field[14] + field[15] + (children ? field[16] + field[17] : 0);
}

double msPerTick() {
  const long hz = sysconf(_SC_CLK_TCK);
  return 1000.0 / static_cast<double>(hz > 0 ? hz : 100);
}

// Whether pid runs program, by the kernel's own link to its executable.
bool runs(pid_t pid, const std::string& program) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
  char target[PATH_MAX];
  const ssize_t got = readlink(path, target, sizeof target - 1);
  if (got <= 0) {
    return false;
  }
  target[got] = '\0';
  return program == target;
}

// Calls visit on every descendant of pid, down to depth levels; count
// bounds the processes visited.
template <typename Visit>
void descendants(pid_t pid, int depth, int& count, Visit&& visit) {
  if (depth == 0) {
    return;
  }
  forEachChild(pid, [&](pid_t child) {
    if (count >= kMaxProcesses) {
      return;
    }
    ++count;
    visit(child);
    descendants(child, depth - 1, count, visit);
  });
}

// Records the time of task tid of the runner; fresh tasks were not there at
// the start, so all their time belongs to the call.
void recordTask(Watch& w, long tid, long ticks, bool fresh) {
  for (int i = 0; i < w.tasks; ++i) {
    if (w.task[i].tid == tid) {
      w.task[i].last = ticks;
      return;
    }
  }
  if (w.tasks < kWatchedTasks) {
    w.task[w.tasks++] = {tid, fresh ? 0 : ticks, ticks};
  }
}

// Reads every task of the runner's process.
void sampleTasks(Watch& w, bool fresh) {
  forEachTask(w.runner, [&](long tid) {
    char file[96];
    std::snprintf(file, sizeof file, "/proc/%d/task/%ld/stat",
                  static_cast<int>(w.runner), tid);
    const long ticks = ticksOf(file, false);
    if (ticks >= 0) {
      recordTask(w, tid, ticks, fresh);
    }
  });
}

// One reading of the tree: the runner found (once), its own time, its
// tasks, and the others' time. The runner's waited-for children count as
// others.
void sample(Watch& w, bool first) {
  long others = 0;
  int count = 0;
  const auto visit = [&](pid_t pid) {
    if (w.runner < 0 && runs(pid, w.program)) {
      w.runner = pid;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    if (pid == w.runner) {
      const long own = ticksOf(path, false);
      const long all = ticksOf(path, true);
      if (own >= 0 && all >= own) {
        w.runnerLast = own;
        others += all - own;
      }
      return;
    }
    const long ticks = ticksOf(path, true);
    if (ticks > 0) {
      others += ticks;
    }
  };
  // Without a sandbox, the process started is the runner itself.
  visit(w.root);
  descendants(w.root, kMaxDepth, count, visit);
  if (w.runner >= 0) {
    sampleTasks(w, !first);
  }
  // Processes that ended and were reaped take their time out of the sum:
  // keep the most seen, which is what the call used at least.
  if (first) {
    w.othersFirst = others;
    w.othersLast = others;
    w.runnerFirst = w.runnerLast;
  } else if (others > w.othersLast) {
    w.othersLast = others;
  }
}

// The resident anonymous memory of pid in KiB, as /proc/PID/status gives
// it: the heap and the stacks that the process has touched, which a leak
// makes grow. -1 when it cannot be read.
long anonKiBOf(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  char text[4096];
  if (!readSmall(path, text, sizeof text)) {
    return -1;
  }
  const char* p = std::strstr(text, "\nRssAnon:");
  if (p == nullptr) {
    return -1;
  }
  const char* from = p + std::strlen("\nRssAnon:");
  char* end = nullptr;
  const long kib = std::strtol(from, &end, 10);
  return end == from ? -1 : kib;
}

}  // namespace

void watchBegin(Watch& w, pid_t root, const std::string& program) {
  w = Watch{};
  w.root = root;
  char real[PATH_MAX];
  w.program = realpath(program.c_str(), real) != nullptr ? real : program;
  sample(w, true);
}

void watchSample(Watch& w) {
  if (w.root > 0) {
    sample(w, w.runner < 0);
  }
}

Observed watchEnd(Watch& w) {
  watchSample(w);
  Observed o{};
  o.seen = w.runner >= 0;
  o.anonKiB = o.seen ? anonKiBOf(w.runner) : -1;
  const double tick = msPerTick();
  o.cpuMs = static_cast<double>(w.runnerLast - w.runnerFirst) * tick;
  o.othersMs = static_cast<double>(w.othersLast - w.othersFirst) * tick;
  for (int i = 0; i < w.tasks; ++i) {
    const double used =
        static_cast<double>(w.task[i].last - w.task[i].first) * tick;
    if (used > o.busiestMs) {
      o.busiestMs = used;
    }
    // A tenth of an eighth of the call's time: a worker of an even split
    // uses about ten times that.
    if (used > 0 && used * 80 >= o.cpuMs) {
      ++o.busyTasks;
    }
  }
  return o;
}

}  // namespace judge
