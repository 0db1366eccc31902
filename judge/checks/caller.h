// What the checks ask of the world outside their own rules: a call of
// buscar in one of the routine's runners, a run of the course program, what
// the processors give now, and how long the reference search takes here. The
// judge's own caller goes to the real ones; a test's may play a script, so that
// the verdicts that the checks draw from what came back can be held to a table
// without any routine.
#ifndef JUDGE_CALLER_H
#define JUDGE_CALLER_H

#include <cstdint>
#include <string>
#include <vector>

#include "program_run.h"
#include "runner_process.h"

namespace judge {

struct Caller {
  void* context;  // handed to each of the functions below
  // One call of buscar, as callBuscar makes it.
  Call (*buscar)(void* context, Runner& runner, const CallRequest& q);
  // One run of the course program, as runProgram makes it.
  ProgramRun (*program)(void* context, const std::vector<std::string>& prefix,
                        const std::string& path, double limitMs);
  // The processors' capacity now, as measureCapacity measures it.
  double (*capacity)(void* context);
  // The milliseconds of one run of the reference search on values, in the
  // judge's own process; -1 when it found a solution.
  double (*scanMs)(void* context, const std::vector<std::int32_t>& values);
  // Whether a check may run in a copy of the judge's process beside
  // another: true where each call goes to the routine's own runners, false
  // for a script whose state must see every call in turn.
  bool sideBySide = false;
};

// The caller that goes to the real runners, program and processors.
const Caller& realCaller();

}  // namespace judge

#endif
