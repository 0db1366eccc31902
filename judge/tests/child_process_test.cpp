// How the judge starts its children, on real ones (a shell): their group,
// fds, environment and folder, their end at a deadline, and no start from
// a thread whose end would kill them.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <thread>

namespace {

// What the shell script wrote on the fd it was given as fd (and on its
// standard error), and how it ended; started as the judge starts its
// children.
struct Ran {
  pid_t pid;
  std::string out;
  std::string err;
  int status;
};

Ran runShell(const std::string& script, int fd, judge::ChildStart s) {
  int out[2];
  int err[2];
  Ran ran{-1, "", "", 0};
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return ran;
  }
  s.command = {"/bin/sh", "-c", script};
  s.fds[fd] = out[1];
  s.fds[2] = err[1];
  judge::Child c = judge::startChild(s);
  close(out[1]);
  close(err[1]);
  ran.pid = c.pid;
  if (c.pid > 0) {
    judge::readUntilClosed(out[0], err[0], ran.out, ran.err,
                           judge::deadlineIn(60000));
    ran.status = judge::reapWithin(c.pid, INFINITY);
    judge::endChild(c.pid, c.folder);
  }
  close(out[0]);
  close(err[0]);
  return ran;
}

struct Case {
  const char* name;
  const char* script;
  int fd;  // the child's fd that is our pipe
  const char* env;
  bool ownFolder;
  const char* want;  // what it writes; "$PID" stands for its own id
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Started : public testing::TestWithParam<Case> {};

TEST_P(Started, AsTheJudgeStartsItsChildren) {
  const Case& c = GetParam();
  judge::ChildStart s;
  if (c.env[0] != '\0') {
    s.env = {c.env};
  }
  if (c.ownFolder) {
    s.besideOf = "/tmp/program";
  }
  const Ran ran = runShell(c.script, c.fd, s);
  ASSERT_GT(ran.pid, 0);
  std::string want = c.want;
  const std::size_t at = want.find("$PID");
  if (at != std::string::npos) {
    want.replace(at, 4, std::to_string(ran.pid));
  }
  EXPECT_EQ(ran.out, want);
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) == 0)
      << ran.status;
}

INSTANTIATE_TEST_SUITE_P(
    Children, Started,
    testing::Values(
        // Its group is its own: the pgrp field of its stat is its id.
        Case{"own_group", "set -- $(cut -d')' -f2 /proc/$$/stat); echo $3", 1,
             "", false, "$PID\n"},
        Case{"fd_given", "echo three >&3", 3, "", false, "three\n"},
        Case{"input_empty", "cat; echo end", 1, "", false, "end\n"},
        Case{"env_wins", "echo $HOME", 1, "HOME=/nowhere", false, "/nowhere\n"},
        Case{"own_folder",
             "case $PWD in /tmp/work.*) ;; *) exit 1;; esac; "
             "test \"$TMPDIR\" = \"$PWD\" && echo ok",
             1, "", true, "ok\n"}),
    [](const testing::TestParamInfo<Case>& info) {
      return std::string(info.param.name);
    });

// The judge's processor time since then, in seconds.
double ownSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A child that closes one of the pipes the judge reads and goes on with
// the other: the judge waits on it without spinning on the hung-up one.
TEST(Children, AHungUpPipeIsReadAsEnded) {
  const double cpu = ownSeconds();
  const judge::Deadline wall = judge::deadlineIn(60000);
  const Ran ran = runShell("exec 1>&-; sleep 1; echo done >&2", 1, {});
  const double spent = ownSeconds() - cpu;
  const double ms = 60000 - judge::msLeft(wall);
  EXPECT_EQ(ran.err, "done\n");
  ASSERT_GT(ms, 900);
  // A spin takes nearly all of the wall time; a wait, next to nothing.
  EXPECT_LT(spent * 1000, ms / 4) << spent << " s of " << ms << " ms";
}

TEST(Children, OneThatOutlivesItsDeadlineIsKilled) {
  judge::ChildStart s;
  s.command = {"/bin/sh", "-c", "exec sleep 300"};
  judge::Child c = judge::startChild(s);
  ASSERT_GT(c.pid, 0);
  const int status = judge::reapWithin(c.pid, 20);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(c.pid, -1);
}

// A child dies with the thread that started it: none is started from one
// that may end before the judge does.
TEST(Children, NoneIsStartedFromAThreadOtherThanTheMainOne) {
  pid_t pid = 0;
  std::thread other([&pid] {
    judge::ChildStart s;
    s.command = {"/bin/true"};
    pid = judge::startChild(s).pid;
  });
  other.join();
  EXPECT_EQ(pid, -1);
}

// A copy of the judge is ended as any child is, and what it started dies
// with it: a check run in a copy leaves nothing behind when it is cut off.
TEST(Children, WhatACopyOfTheJudgeStartedDiesWithIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t copy = judge::forkJudge();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    close(fds[0]);
    judge::ChildStart s;
    s.command = {"/bin/sh", "-c", "exec sleep 300"};
    const pid_t started = judge::startChild(s).pid;
    if (write(fds[1], &started, sizeof started) != sizeof started) {
      _exit(1);
    }
    for (;;) {
      pause();
    }
  }
  close(fds[1]);
  pid_t started = -1;
  ASSERT_EQ(read(fds[0], &started, sizeof started),
            static_cast<ssize_t>(sizeof started));
  close(fds[0]);
  ASSERT_GT(started, 0);
  const int status = judge::reapWithin(copy, 20);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  bool gone = false;
  for (int look = 0; look < 500 && !gone; ++look) {
    int ended = 0;
    gone = waitpid(started, &ended, WNOHANG) == started ||
           (kill(started, 0) != 0 && errno == ESRCH);
    if (!gone) {
      usleep(10000);
    }
  }
  EXPECT_TRUE(gone) << "the copy's child " << started << " outlived it";
}

}  // namespace
