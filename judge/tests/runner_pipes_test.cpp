// The runner's and the course program's pipes when one of them cannot be
// made: a link seam fails the Nth pipe2 (or posix_openpt, for a runner on
// terminals), and the judge's descriptors are counted before and after, so
// that a pipe made before the one that failed is never left open.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "call_ending.h"
#include "program_run.h"
#include "runner_process.h"

namespace {

// The call of pipe2 or posix_openpt, counted from 1, that fails; 0: none.
int failAt = 0;
int calls = 0;

// Whether this call of the seam's is the one that fails.
bool failsNow() { return failAt > 0 && ++calls == failAt; }

// The descriptors below 4096 open in this process now.
int openFds() {
  int count = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  }
  return count;
}

// Fails the Nth call of the seam from now on.
void failCall(int n) {
  failAt = n;
  calls = 0;
}

}  // namespace

extern "C" int realPipe2(int fds[2], int flags) __asm__("__real_pipe2");
extern "C" int wrapPipe2(int fds[2], int flags) __asm__("__wrap_pipe2");
extern "C" int realOpenpt(int flags) __asm__("__real_posix_openpt");
extern "C" int wrapOpenpt(int flags) __asm__("__wrap_posix_openpt");

extern "C" int wrapPipe2(int fds[2], int flags) {
  if (failsNow()) {
    errno = EMFILE;
    return -1;
  }
  return realPipe2(fds, flags);
}

extern "C" int wrapOpenpt(int flags) {
  if (failsNow()) {
    errno = EMFILE;
    return -1;
  }
  return realOpenpt(flags);
}

namespace {

// A runner's start: five pipes, or three and two terminals; the Nth that
// fails leaves the call not started, and no descriptor open.
struct StartRow {
  bool terminal;
  int failing;  // the call of the seam's that fails
};

void PrintTo(const StartRow& row, std::ostream* out) {
  *out << (row.terminal ? "terminals" : "pipes") << ", call " << row.failing
       << " fails";
}

class RunnerStart : public ::testing::TestWithParam<StartRow> {};

TEST_P(RunnerStart, LeavesNothingOpen) {
  const StartRow row = GetParam();
  judge::Runner r = judge::makeRunner({}, "/bin/true", {});
  r.terminal = row.terminal;
  judge::CallRequest q;
  q.limitMs = 1000;
  const int before = openFds();
  failCall(row.failing);
  const judge::Call call = judge::callBuscar(r, q);
  failCall(0);
  EXPECT_EQ(call.ended, judge::Ended::kNoStart);
  EXPECT_EQ(openFds(), before);
  judge::stop(r);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RunnerStart,
    ::testing::Values(StartRow{false, 1}, StartRow{false, 2},
                      StartRow{false, 3}, StartRow{false, 4},
                      StartRow{false, 5}, StartRow{true, 1},  // requests
                      StartRow{true, 3},                      // out
                      StartRow{true, 4},                      // err
                      StartRow{true, 5}),                     // log
    [](const auto& info) {
      return std::string(info.param.terminal ? "terminal" : "pipes") +
             std::to_string(info.param.failing);
    });

// The course program's two pipes: the second that fails closes the first;
// with none failing, the run closes all that it opened.
class ProgramStart : public ::testing::TestWithParam<int> {};

TEST_P(ProgramStart, LeavesNothingOpen) {
  const int failing = GetParam();
  const int before = openFds();
  failCall(failing);
  const judge::ProgramRun run = judge::runProgram({}, "/bin/true", 10000);
  failCall(0);
  EXPECT_EQ(run.started, failing == 0);
  EXPECT_EQ(openFds(), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramStart, ::testing::Values(0, 1, 2));

}  // namespace
