/*
 * Points descriptors 1 and 2 at temporary files with dup2 and reads the files back once body is
 * done, in this process for separate streams or in a forked child for their joint order.
 */
#include "capture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tempfile.h"

Captured captureOutput(const std::function<void()>& body) {
  std::FILE* out = temporaryFile();
  std::FILE* err = temporaryFile();
  // Text buffered before the switch would otherwise end up in the capture files.
  std::fflush(stdout);
  std::fflush(stderr);
  // These duplicates keep the original targets open, to be put back after body.
  const int savedOut = dup(1);
  const int savedErr = dup(2);
  dup2(fileno(out), 1);
  dup2(fileno(err), 2);
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  Captured c{readAll(out), readAll(err)};
  std::fclose(out);
  std::fclose(err);
  return c;
}

std::string captureInterleaved(const std::function<void()>& body) {
  std::FILE* both = temporaryFile();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    dup2(fileno(both), 1);
    dup2(fileno(both), 2);
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::string data = readAll(both);
  std::fclose(both);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("capture child failed");
  }
  return data;
}
