// The judge, stopped (SIGTERM, SIGINT, SIGHUP) or killed (SIGKILL) while its
// runner hangs in a call, leaves no process of its run behind. This test is the
// child subreaper of the judge that it starts, so that whatever outlives
// the judge comes to the test: once the judge has ended, the test's
// children are all that is left of the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "proc_tree.h"

namespace {

// Far more than any of the waits below takes, even on a busy machine.
constexpr int kPatienceMs = 120000;
constexpr int kPauseMs = 10;

void rest() {
  const timespec step{0, kPauseMs * 1000000L};
  nanosleep(&step, nullptr);
}

// Starts the judge on the routine that hangs, its signals as a shell
// leaves them; it dies with this test.
pid_t startJudge() {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    execl(JUDGE_PATH, "judge", "--dir", JUDGED_DIR, "--part", "untimed",
          "--lang", "en", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Whether process pid runs a runner with no argument: a runner that waits
// for calls, not its probe, nor the judge's copy before exec.
bool isCallRunner(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline",
                   std::ios::binary);
  const std::string line((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  const std::size_t end = line.find('\0');
  if (end == std::string::npos || end + 1 != line.size()) {
    return false;
  }
  const std::size_t slash = line.rfind('/', end);
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return line.compare(name, 6, "runner") == 0;
}

// The judge's runner once it is up; -1 when the judge ended first or none
// came up in time.
pid_t awaitRunner(pid_t judge) {
  for (int waited = 0; waited < kPatienceMs; waited += kPauseMs) {
    pid_t runner = -1;
    judge::forEachChild(judge, [&](pid_t child) {
      if (isCallRunner(child)) {
        runner = child;
      }
    });
    int status = 0;
    if (runner > 0 || waitpid(judge, &status, WNOHANG) == judge) {
      return runner;
    }
    rest();
  }
  return -1;
}

// The judge's wait status once it has ended; killed when it does not.
int awaitEnd(pid_t judge) {
  int status = 0;
  for (int waited = 0; waited < kPatienceMs; waited += kPauseMs) {
    if (waitpid(judge, &status, WNOHANG) == judge) {
      return status;
    }
    rest();
  }
  kill(judge, SIGKILL);
  waitpid(judge, &status, 0);
  ADD_FAILURE() << "the judge did not end";
  return status;
}

// Reaps the test's children until none is left; the ones still alive
// when patience ran out, which it then kills.
std::vector<pid_t> awaitNoChildren() {
  for (int waited = 0; waited < kPatienceMs; waited += kPauseMs) {
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done < 0 && errno == ECHILD) {
      return {};
    }
    if (done == 0) {
      rest();
    }
  }
  std::vector<pid_t> left;
  judge::forEachChild(getpid(), [&](pid_t child) {
    left.push_back(child);
    kill(child, SIGKILL);
  });
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  return left;
}

// Whether the test has no child now, reaping none.
bool noChildNow() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
         errno == ECHILD;
}

struct Stop {
  const char* name;
  int sig;
  bool handled;  // the judge ends its children itself, then exits
};

// Names the case in a failure's message.
void PrintTo(const Stop& c, std::ostream* os) { *os << c.name; }

class Stopped : public testing::TestWithParam<Stop> {};

TEST_P(Stopped, LeavesNoProcessOfItsRunBehind) {
  const Stop& s = GetParam();
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    GTEST_SKIP() << "no child subreaper here (an emulator?)";
  }
  const pid_t judge = startJudge();
  ASSERT_GT(judge, 0);
  const pid_t runner = awaitRunner(judge);
  ASSERT_GT(runner, 0) << "no runner came up";
  ASSERT_EQ(kill(judge, s.sig), 0);
  const int status = awaitEnd(judge);
  if (s.handled) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + s.sig)
        << "wait status " << status;
    // It waited for its children: none of them came to the test.
    EXPECT_TRUE(noChildNow()) << "the judge left children behind";
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s.sig)
        << "wait status " << status;
  }
  const std::vector<pid_t> left = awaitNoChildren();
  EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left[0];
  EXPECT_NE(kill(runner, 0), 0) << "the runner outlived the judge";
}

INSTANTIATE_TEST_SUITE_P(Judge, Stopped,
                         testing::Values(Stop{"sigterm", SIGTERM, true},
                                         Stop{"sigint", SIGINT, true},
                                         Stop{"sighup", SIGHUP, true},
                                         Stop{"sigkill", SIGKILL, false}),
                         [](const testing::TestParamInfo<Stop>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
