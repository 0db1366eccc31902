// The judge's terminals, read as the judge reads a runner's output: raw
// (what is written comes back byte for byte), what was written read at once
// after the write, and the end of the slave read as an end of file.
#include "terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "child_process.h"

namespace {

// A terminal whose master does not block, as the runner's are read; both
// ends closed at the end of the test.
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(judge::openTerminal(ends_)) << "no terminal on this machine";
    fcntl(ends_[0], F_SETFL, fcntl(ends_[0], F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int k) {
    if (ends_[k] >= 0) {
      close(ends_[k]);
      ends_[k] = -1;
    }
  }
  void put(const std::string& text) {
    ASSERT_EQ(write(ends_[1], text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  int ends_[2] = {-1, -1};
};

// Newlines, carriage returns, a ^C, a ^D, a byte above 127: none changed,
// none taken as a signal or an end.
const std::string kBytes = "worker 3\nmask\r\x03\x04\x1b[2K\xff\n";

TEST_F(Terminal, IsATerminalOfNoOnesControl) {
  EXPECT_EQ(isatty(ends_[1]), 1);
  EXPECT_EQ(fcntl(ends_[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(ends_[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // Not this process's controlling terminal: its session is not the
  // terminal's.
  EXPECT_LT(tcgetsid(ends_[1]), 0);
}

TEST_F(Terminal, WhatWasWrittenIsReadAtOnceByteForByte) {
  put(kBytes);
  std::string got;
  judge::readAvailable(ends_[0], got);
  EXPECT_EQ(got, kBytes);
}

TEST_F(Terminal, TheSlavesEndIsAnEndOfFileAfterWhatItWrote) {
  put(kBytes);
  closeEnd(1);
  std::string out;
  std::string err;
  EXPECT_TRUE(
      judge::readUntilClosed(ends_[0], -1, out, err, judge::deadlineIn(10000)));
  EXPECT_EQ(out, kBytes);
  EXPECT_FALSE(judge::readSome(ends_[0], out));
}

}  // namespace
