#include "observe.h"

#include <limits.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
// ')', since the command name in parentheses may hold anything. running,
// when given, tells whether the state (field 3) is R: running, or ready to.
long ticksOf(const char* path, bool children, bool* running = nullptr) {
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
  if (running != nullptr) {
    *running = *p == 'R';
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

// A task's run time in nanoseconds, the first field of its schedstat, as of
// when it last stopped running; -1 where the kernel does not show it.
long long nanosOf(const char* path) {
  char text[128];
  if (!readSmall(path, text, sizeof text)) {
    return -1;
  }
  char* end = nullptr;
  const long long ns = std::strtoll(text, &end, 10);
  return end == text || ns < 0 ? -1 : ns;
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

// Records the times of task tid of the runner; fresh tasks were not there
// at the start, so all their time belongs to the call.
void recordTask(Watch& w, long tid, long ticks, long long ns, bool fresh) {
  for (int i = 0; i < w.tasks; ++i) {
    if (w.task[i].tid == tid) {
      w.task[i].last = ticks;
      w.task[i].ns = w.task[i].ns0 >= 0 ? ns : -1;
      w.task[i].lastSample = w.samples;
      return;
    }
  }
  if (w.tasks < kWatchedTasks) {
    w.task[w.tasks++] = {
        tid, fresh ? 0 : ticks, ticks, ns < 0 ? -1 : (fresh ? 0 : ns),
        ns,  w.samples,         fresh, w.samples};
  }
}

// Reads every task of the runner's process; whether none of them was
// running.
bool sampleTasks(Watch& w, bool fresh) {
  bool still = true;
  forEachTask(w.runner, [&](long tid) {
    char file[96];
    std::snprintf(file, sizeof file, "/proc/%d/task/%ld/stat",
                  static_cast<int>(w.runner), tid);
    bool running = false;
    const long ticks = ticksOf(file, false, &running);
    std::snprintf(file, sizeof file, "/proc/%d/task/%ld/schedstat",
                  static_cast<int>(w.runner), tid);
    const long long ns = nanosOf(file);
    if (ticks >= 0) {
      still = still && !running;
      recordTask(w, tid, ticks, ns, fresh);
    }
  });
  return still;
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
  ++w.samples;
  const bool still = w.runner >= 0 && sampleTasks(w, !first);
  w.stillAtEnd = still;
  // Processes that ended and were reaped take their time out of the sum:
  // keep the most seen, which is what the call used at least.
  if (first) {
    w.othersFirst = others;
    w.othersLast = others;
    w.runnerFirst = w.runnerLast;
    w.stillAtStart = still;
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

pid_t findRunner(pid_t root, const std::string& program) {
  char real[PATH_MAX];
  const std::string path =
      realpath(program.c_str(), real) != nullptr ? real : program;
  if (runs(root, path)) {
    return root;
  }
  pid_t found = -1;
  int count = 0;
  descendants(root, kMaxDepth, count, [&](pid_t pid) {
    if (found < 0 && runs(pid, path)) {
      found = pid;
    }
  });
  return found;
}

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

double taskUsedMs(const TaskTime& t, double tickMs) {
  if (t.ns >= 0 && t.ns0 >= 0) {
    return static_cast<double>(t.ns - t.ns0) / 1e6;
  }
  return static_cast<double>(t.last - t.first) * tickMs;
}

Observed watchEnd(Watch& w) {
  watchSample(w);
  // The thread that replied is on its way back to wait for the next
  // request: a moment lets its count of nanoseconds settle.
  for (int i = 0; i < 20 && w.runner >= 0 && !w.stillAtEnd; ++i) {
    const timespec pause{0, 500000};
    nanosleep(&pause, nullptr);
    watchSample(w);
  }
  Observed o{};
  o.seen = w.runner >= 0;
  o.anonKiB = o.seen ? anonKiBOf(w.runner) : -1;
  const double tick = msPerTick();
  o.cpuMs = static_cast<double>(w.runnerLast - w.runnerFirst) * tick;
  o.othersMs = static_cast<double>(w.othersLast - w.othersFirst) * tick;
  double nanosMs = 0;
  bool everyTask = w.stillAtStart && w.stillAtEnd;
  for (int i = 0; i < w.tasks; ++i) {
    const TaskTime& t = w.task[i];
    const bool timed = t.ns >= 0 && t.ns0 >= 0;
    everyTask = everyTask && timed && t.lastSample == w.samples;
    const double used = taskUsedMs(t, tick);
    nanosMs += timed ? used : 0;
    if (used > o.busiestMs) {
      o.busiestMs = used;
      o.busiestMain = t.tid == static_cast<long>(w.runner);
    }
    // A tenth of an eighth of the call's time: a worker of an even split
    // uses about ten times that.
    if (used > 0 && used * 80 >= o.cpuMs) {
      ++o.busyTasks;
    }
  }
  // Each sample's user and system times are rounded down to a tick apiece,
  // so their sum is up to two ticks short, and a difference of two samples
  // up to two ticks off either way.
  const double slack = 2 * tick;
  // A thread that came and went between two samples is in the ticks alone:
  // with one thread seen, more than the slack of it shows.
  const bool exact = everyTask && w.tasks == 1 &&
                     nanosMs > o.cpuMs - slack - 1 &&
                     nanosMs < o.cpuMs + slack + 1;
  o.lowMs = exact ? nanosMs : std::max({0.0, o.cpuMs - slack, nanosMs});
  o.highMs = exact ? nanosMs : std::max(o.cpuMs + slack, o.lowMs);
  o.slackMs = slack;
  // The threads' rules weigh each thread against the process's ticks:
  // a worker that no sample saw is in them alone.
  o.tasks = taskFacts(w, std::max(0.0, o.cpuMs - slack), o.cpuMs + slack);
  return o;
}

}  // namespace judge
