#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tempfile.h"

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (std::string& s : strings) {
    p.push_back(s.data());
  }
  p.push_back(nullptr);
  return p;
}

// The command that runs a program built for this build's target: through
// the emulator of a cross build, else directly.
std::vector<std::string> launcher() {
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
  std::vector<std::string> argv = launcher();
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    envp.emplace_back(*e);
  }
  envp.insert(envp.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argvp = pointers(argv);
  std::vector<char*> envpp = pointers(envp);

  std::FILE* out = temporaryFile();
  std::FILE* err = temporaryFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  pid_t child = 0;
  const int rc = posix_spawnp(&child, argv[0].c_str(), &actions, nullptr,
                              argvp.data(), envpp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error("cannot start " + path);
  }
  int status = 0;
  waitpid(child, &status, 0);
  RunResult result{
      readAll(out), readAll(err),
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
  std::fclose(out);
  std::fclose(err);
  return result;
}
