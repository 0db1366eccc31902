// The course program's run: the whole program through the sandbox's prefix,
// as the judge runs it in the timed part, with its output and its threads'
// times as the kernel shows them from outside while it runs.
#ifndef JUDGE_PROGRAM_RUN_H
#define JUDGE_PROGRAM_RUN_H

#include <string>
#include <vector>

#include "program_tasks.h"

namespace judge {

// Runs a whole program (the course program) through the prefix, standard
// input closed, with a time limit; collects its output, and its threads'
// times from /proc while it runs. It gets pipes at fds 3, 4 and 5 as a
// runner does, so that a routine cannot tell the two apart by them.
struct ProgramRun {
  bool started;            // false when it could not be started
  bool timedOut;           // killed at the time limit
  int status;              // exit status, or 128 + signal
  int signal;              // the signal that ended it, 0 if none
  std::string out;         // standard output
  std::string err;         // standard error
  double ms;               // how long it ran
  ProgramThreads threads;  // its threads, as the kernel showed them
};
ProgramRun runProgram(const std::vector<std::string>& prefix,
                      const std::string& program, double limitMs);

}  // namespace judge

#endif
