// Captures what a piece of code writes on standard output and standard error.
#ifndef TESTS_CAPTURE_H
#define TESTS_CAPTURE_H

#include <functional>
#include <string>

struct Captured {
  std::string out;  // bytes written on standard output
  std::string err;  // bytes written on standard error
};

// Runs body with file descriptors 1 and 2 sent to files of their own, and
// returns what each received, stdio buffers flushed.
Captured captureOutput(const std::function<void()>& body);

// Runs body in a child process whose standard output is unbuffered and shares
// one file with standard error, and returns that file: the order in which the
// bytes were written, across both streams.
std::string captureInterleaved(const std::function<void()>& body);

#endif
