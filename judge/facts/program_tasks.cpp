#include "program_tasks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "observe.h"
#include "task_shares.h"

namespace judge {

namespace {

// How much less processor time a call of the program's second test may use
// than the judge's own calls on as many values: the same routine on values
// of the same size, but another moment of the machine's.
constexpr double kFewestTimes = 0.4;

// What a thread may have used after the last sample that saw it, in ms: a
// few of the watch's intervals.
constexpr double kTailMs = 10;

// The least processor time of a worker, in an even share of the judge's
// own calls, for the program's workers to be weighed one by one: a thread
// that lives less may come and go between samples that the program's own
// threads keep from running.
constexpr double kSeenWorkerMs = 40;

std::string figure(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", x);
  return text;
}

}  // namespace

ProgramThreads programThreads(const Watch& w) {
  ProgramThreads p{};
  p.read = w.runner >= 0 && w.tasks > 0;
  const long hz = sysconf(_SC_CLK_TCK);
  const double tick = 1000.0 / static_cast<double>(hz > 0 ? hz : 100);
  int lastOfGroup = -1;
  for (int i = 0; i < w.tasks; ++i) {
    const TaskTime& t = w.task[i];
    if (t.tid == static_cast<long>(w.runner)) {
      continue;
    }
    const double used = std::max(0.0, taskUsedMs(t, tick));
    ++p.threads;
    p.threadsMs += used;
    // Tasks are kept in the order first seen: a thread first seen after
    // every thread of the group had gone begins the next.
    if (p.groups == 0 || t.firstSample > lastOfGroup) {
      if (p.groups == kProgramGroups) {
        continue;
      }
      p.group[p.groups++] = {0, 0, used};
      lastOfGroup = t.lastSample;
    }
    ThreadGroup& g = p.group[p.groups - 1];
    ++g.threads;
    g.totalMs += used;
    g.leastMs = std::min(g.leastMs, used);
    lastOfGroup = std::max(lastOfGroup, t.lastSample);
  }
  return p;
}

std::string programThreadsFault(Lang lang, const ProgramThreads& t,
                                double callMs) {
  if (!t.read) {
    return say(lang, Sentence::kProgramUnread);
  }
  // A scan too quick for its threads to be seen each, whose calls may come
  // and go between two samples, shows nothing to weigh.
  if (callMs / 8 < kSeenWorkerMs) {
    return "";
  }
  bool found = false;
  // The last call is the third test's, whose scan may stop at its
  // solution; the first test's is far smaller than the second's.
  for (int i = 0; i + 1 < t.groups; ++i) {
    const ThreadGroup& g = t.group[i];
    if (g.totalMs < kFewestTimes * callMs) {
      continue;
    }
    if (g.threads < 8) {
      continue;
    }
    found = true;
    const double even = g.totalMs / g.threads;
    if (g.leastMs + kTailMs < kLeastShare * even) {
      return say(lang, Sentence::kProgramUneven,
                 {figure(100 * g.leastMs / even)});
    }
  }
  if (!found) {
    return say(
        lang, Sentence::kProgramSerial,
        {std::to_string(t.threads), figure(t.threadsMs), figure(callMs)});
  }
  return "";
}

}  // namespace judge
