// The real program, end to end: real search, real clock, real threads. The
// only test that depends on speed; it runs alone.
#include <gtest/gtest.h>

#include <string>

#include "expected_output.h"
#include "process.h"
#include "program_output.h"

namespace {

TEST(Program, PassesEndToEnd) {
  using namespace expected;
  const RunResult run = runProgram(TAREA_PATH, {}, {});
  const std::string masked = judge::maskTimes(run.out);
  // The third test has one parallel run; the second as many as it needed.
  const std::string par = parLine("T", "S");
  std::size_t runs = 0;
  for (std::size_t at = 0; (at = masked.find(par, at)) != std::string::npos;
       at += par.size()) {
    ++runs;
  }
  std::string test2Runs;
  for (std::size_t i = 1; i < runs; ++i) {
    test2Runs += par;
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_GE(runs, 2U);
  EXPECT_LE(runs, 6U);
  EXPECT_EQ(masked, kTest1 + kSeparator + kTest2Header + seqLine("T") +
                        seqLine("T") + kTest2Parallel + test2Runs +
                        kTest2Passed + kSeparator + kTest3Header + kSubset +
                        seqLine("T") + kSubset + seqLine("T") + kTest3Parallel +
                        par + kTest3End);
}

}  // namespace
