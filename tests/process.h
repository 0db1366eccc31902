// Runs a program as a child process and collects what it wrote.
#ifndef TESTS_PROCESS_H
#define TESTS_PROCESS_H

#include <string>
#include <vector>

struct RunResult {
  std::string out;  // everything written on standard output
  std::string err;  // everything written on standard error
  int status;       // the exit status, or 128 + the signal that ended it
};

// Runs path with the given arguments (after argv[0]) and this process's
// environment, where extraEnv ("NAME=value") wins, standard input closed,
// standard output and standard error sent to regular files of their own;
// started as the judge starts its children, it dies with the test.
RunResult runProgram(const std::string& path,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv);

#endif
