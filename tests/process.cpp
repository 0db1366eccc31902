/*
 * Builds a command line, starts it as a child with its output going to two temporary files, waits
 * for it to end and only then reads the files back.
 */
#include "process.h"

#include <sys/wait.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "child_process.h"
#include "tempfile.h"

namespace {

// The command that runs a program built for this build's target: through
// the emulator of a cross build, else directly.
std::vector<std::string> launcher() {
  // Stays empty without TEST_LAUNCHER, so that path becomes the command's first word; otherwise
  // the macro is split at white space.
  std::vector<std::string> words;
#ifdef TEST_LAUNCHER
  std::istringstream in(TEST_LAUNCHER);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
#endif
  return words;
}

}  // namespace

RunResult runProgram(const std::string& path,
                     const std::vector<std::string>& args,
                     const std::vector<std::string>& extraEnv) {
  judge::ChildStart s;
  s.command = launcher();
  s.command.push_back(path);
  s.command.insert(s.command.end(), args.begin(), args.end());
  s.env = extraEnv;
  // With files rather than pipes, a child that writes a lot cannot block on a full pipe while this
  // process waits for it.
  std::FILE* out = temporaryFile();
  std::FILE* err = temporaryFile();
  s.fds[1] = fileno(out);
  s.fds[2] = fileno(err);
  judge::Child child = judge::startChild(s);
  if (child.pid < 0) {
    std::fclose(out);
    std::fclose(err);
    throw std::runtime_error("cannot start " + path);
  }
  const int status =
      judge::reapWithin(child.pid, std::numeric_limits<double>::infinity());
  // A child ended by signal 6, for example, gives status 134.
  RunResult result{
      readAll(out), readAll(err),
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
  std::fclose(out);
  std::fclose(err);
  return result;
}
