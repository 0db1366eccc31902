// How a call of buscar ended, from what the judge saw of it: every way a
// wait can end, replies whole, cut, forged or stale, and the runner's own
// end, with no process run.
#include "call_ending.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "protocol.h"
#include "runner_process.h"

namespace {

using judge::After;
using judge::Ended;
using judge::Waited;
using protocol::Outcome;

// Checks the judge's decision about a finished exchange with the runner, as a table of cases. Each
// row gives what was seen: how the wait ended, the reply's fields, how many of its bytes came and
// the runner's wait status. exchangeOf turns that into a judge::Exchange, and one parameterised
// test passes it to classify, for how the call ended, and to runnerAfter, for what becomes of the
// runner. The request's number and the answer are the same in every row.
constexpr std::size_t kWhole = sizeof(protocol::Reply);
constexpr std::uint32_t kMagic = protocol::kReplyMagic;
constexpr std::uint32_t kSeq = 5;  // of every request here
// Not zero, so that a kept reply can be told from a dropped one, whose answer reads 0.
constexpr std::uint64_t kAnswer = 0x1234;

// Wait statuses as waitpid gives them.
constexpr int exitedWith(int code) { return code << 8; }
// The signal's number is in the low bits and an exit code one byte higher: killedBy(SIGKILL) is 9,
// while exitedWith(3) is 0x300.
constexpr int killedBy(int sig) { return sig; }

// The fields up to waitStatus are input and those from after on are expected results. The table
// fills them by position, so a field added or moved here must be matched in each row.
struct Row {
  const char* name;
  Waited waited;
  std::uint32_t magic;  // of the reply
  Outcome outcome;
  std::uint32_t seq;  // the reply's
  std::int32_t signal;
  std::int32_t liveThreads;
  // Weighed against liveThreads: with 2 live and 0 unjoined the runner is to be stopped, with 1
  // live and 1 unjoined it stays.
  std::int32_t unjoined;
  std::size_t have;  // bytes of the reply that came
  int waitStatus;    // the runner's
  After after;
  Ended ended;
  // A signal named by a whole reply wins over the wait status: SIGSEGV in the reply and SIGABRT in
  // the status must give SIGSEGV. With the reply cut short or the request unsent, the status
  // decides.
  int wantSignal;
  // The decoded exit code, so exitedWith(3) is expected as 3. It is 0 for a runner killed by a
  // signal, and also after a timeout, whatever status the row gives.
  int wantStatus;
  // True for garbled replies too; false where the runner closed early, the request was not sent or
  // the time ran out.
  bool keepsReply;
};

// Names the case in a failure's message.
void PrintTo(const Row& c, std::ostream* os) { *os << c.name; }

// Fields not set here stay zero from the empty braces.
judge::Exchange exchangeOf(const Row& row) {
  judge::Exchange x{};
  x.waited = row.waited;
  x.reply.magic = row.magic;
  x.reply.outcome = row.outcome;
  x.reply.seq = row.seq;
  x.reply.signal = row.signal;
  x.reply.liveThreads = row.liveThreads;
  x.reply.unjoined = row.unjoined;
  x.reply.answer = kAnswer;
  x.have = row.have;
  // The reply's number is held against this one. A reply numbered 4 is stale, and 0 passes only
  // for a refusal, which can come before the first call.
  x.seq = kSeq;
  x.waitStatus = row.waitStatus;
  return x;
}

class Classify : public testing::TestWithParam<Row> {};

TEST_P(Classify, TellsTheEndingAndTheRunnersFateFromWhatWasSeen) {
  const Row& row = GetParam();
  const judge::Exchange x = exchangeOf(row);
  const judge::Call c = judge::classify(x);
  EXPECT_EQ(judge::runnerAfter(x), row.after);
  EXPECT_EQ(c.ended, row.ended);
  EXPECT_EQ(c.signal, row.wantSignal);
  EXPECT_EQ(c.status, row.wantStatus);
  EXPECT_EQ(c.reply.answer, row.keepsReply ? kAnswer : 0U);
  // No row supplies output or a time, so both must come back empty.
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.ms, 0.0);
}

// A number used as an outcome that the judge does not know. Its row expects a garbled ending, with
// the runner's exit code 4 still reported.
constexpr Outcome kOdd = static_cast<Outcome>(99);

// clang-format off
const Row kRows[] = {
  // name, waited, magic, outcome, seq, signal, live, unjoined, have, wait
  // status; runner after, ended, signal, status, reply kept
  {"returned", Waited::kWhole, kMagic, Outcome::kReturned, kSeq, 0, 0, 0,
   kWhole, 0, After::kStays, Ended::kReturned, 0, 0, true},
  {"returned_threads_left", Waited::kWhole, kMagic, Outcome::kReturned, kSeq,
   0, 2, 0, kWhole, 0, After::kStopped, Ended::kReturned, 0, 0, true},
  {"returned_unjoined_counted", Waited::kWhole, kMagic, Outcome::kReturned,
   kSeq, 0, 1, 1, kWhole, 0, After::kStays, Ended::kReturned, 0, 0, true},
  {"wrote_values", Waited::kWhole, kMagic, Outcome::kWroteValues, kSeq, 0, 0,
   0, kWhole, exitedWith(3), After::kEnding, Ended::kWroteValues, 0, 3, true},
  {"wrote_values_then_killed", Waited::kWhole, kMagic, Outcome::kWroteValues,
   kSeq, 0, 0, 0, kWhole, killedBy(SIGKILL), After::kEnding,
   Ended::kWroteValues, 0, 0, true},
  {"read_past", Waited::kWhole, kMagic, Outcome::kReadPast, kSeq, 0, 0, 0,
   kWhole, exitedWith(0), After::kEnding, Ended::kReadPast, 0, 0, true},
  {"runaway", Waited::kWhole, kMagic, Outcome::kRunaway, kSeq, 0, 0, 0,
   kWhole, exitedWith(0), After::kEnding, Ended::kRunaway, 0, 0, true},
  {"signal_named_by_reply", Waited::kWhole, kMagic, Outcome::kSignal, kSeq,
   SIGSEGV, 0, 0, kWhole, killedBy(SIGABRT), After::kEnding, Ended::kSignal,
   SIGSEGV, 0, true},
  {"refused", Waited::kWhole, kMagic, Outcome::kRefused, kSeq, 0, 0, 0,
   kWhole, exitedWith(0), After::kEnding, Ended::kRefused, 0, 0, true},
  {"refused_before_first_call", Waited::kWhole, kMagic, Outcome::kRefused, 0,
   0, 0, 0, kWhole, exitedWith(0), After::kEnding, Ended::kRefused, 0, 0,
   true},
  {"returned_with_no_seq", Waited::kWhole, kMagic, Outcome::kReturned, 0, 0,
   0, 0, kWhole, 0, After::kStopped, Ended::kGarbled, 0, 0, true},
  {"stale_seq", Waited::kWhole, kMagic, Outcome::kReturned, kSeq - 1, 0, 0, 0,
   kWhole, 0, After::kStopped, Ended::kGarbled, 0, 0, true},
  {"forged_magic", Waited::kWhole, kMagic + 1, Outcome::kReturned, kSeq, 0, 0,
   0, kWhole, 0, After::kStopped, Ended::kGarbled, 0, 0, true},
  {"unknown_outcome", Waited::kWhole, kMagic, kOdd, kSeq, 0, 0, 0, kWhole,
   exitedWith(4), After::kEnding, Ended::kGarbled, 0, 4, true},
  {"ready_is_no_call_outcome", Waited::kWhole, kMagic, Outcome::kReady, kSeq,
   0, 0, 0, kWhole, exitedWith(0), After::kEnding, Ended::kGarbled, 0, 0,
   true},
  {"closed_midway_killed", Waited::kClosed, kMagic, Outcome::kReturned, kSeq,
   0, 0, 0, 8, killedBy(SIGKILL), After::kEnding, Ended::kSignal, SIGKILL, 0,
   false},
  {"closed_exited", Waited::kClosed, 0, Outcome::kReturned, 0, 0, 0, 0, 0,
   exitedWith(1), After::kEnding, Ended::kExited, 0, 1, false},
  {"unsent", Waited::kUnsent, 0, Outcome::kReturned, 0, 0, 0, 0, 0,
   exitedWith(0), After::kEnding, Ended::kExited, 0, 0, false},
  {"unsent_killed", Waited::kUnsent, 0, Outcome::kReturned, 0, 0, 0, 0, 0,
   killedBy(SIGSEGV), After::kEnding, Ended::kSignal, SIGSEGV, 0, false},
  {"timed_out", Waited::kTimedOut, kMagic, Outcome::kReturned, kSeq, 0, 0, 0,
   kWhole, exitedWith(2), After::kStopped, Ended::kHung, 0, 0, false},
  {"poll_failed_midway", Waited::kPollFailed, kMagic, Outcome::kReturned,
   kSeq, 0, 0, 0, 10, 0, After::kStopped, Ended::kGarbled, 0, 0, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Calls, Classify, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           // This becomes part of the test's name, so each row's name must be
                           // unique and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
