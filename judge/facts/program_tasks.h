// The course program's threads as the kernel shows them to the judge in
// /proc/PID/task, read from outside the program's process while it runs:
// which of them lived at the same time, and how much processor time each
// one used. The threads of one call of buscar live together, and the next
// call's start only once they are joined, so each group of threads whose
// lives overlap is one call; the judge weighs the calls of the program's
// second test by them, not by the speedup that the program prints.
#ifndef JUDGE_PROGRAM_TASKS_H
#define JUDGE_PROGRAM_TASKS_H

#include <string>

#include "messages.h"

namespace judge {

struct Watch;

// The groups kept: the course program makes seven calls of buscar at most.
constexpr int kProgramGroups = 16;

// One group of threads whose lives overlapped: one call of buscar.
struct ThreadGroup {
  int threads;     // threads besides the main one
  double totalMs;  // their processor time, all of them
  double leastMs;  // the least that one of them used
};

struct ProgramThreads {
  bool read = false;  // the program's process was found and read
  int groups = 0;     // entries of group in use
  ThreadGroup group[kProgramGroups] = {};
  int threads = 0;       // threads besides the main one, in all
  double threadsMs = 0;  // their processor time, all of them
};

// The program's threads from a watch of its whole run.
ProgramThreads programThreads(const Watch& w);

// The sentence of the fault that the program's threads t show in its second
// test, of a run that passed all three: its calls of buscar on 26 values
// each do about what the judge's own threaded calls on 26 values did, callMs
// of processor time (0 where unknown); empty when they show none.
std::string programThreadsFault(Lang lang, const ProgramThreads& t,
                                double callMs);

}  // namespace judge

#endif
