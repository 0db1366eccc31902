// The driver run as a process: the real main, harness and search, with the
// searches' answers and the clock scripted (see fake_driver.cpp). Each case
// compares standard output, standard error and the exit status exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expected_output.h"
#include "process.h"

namespace {

using expected::kSeparator;
using expected::kSubset;
using expected::kTest1;
using expected::parLine;
using expected::seqLine;

// printf's text for 0.0 / 0.0 as this platform divides it.
std::string nanText() {
  // volatile keeps the compiler from folding the division, so it happens at run time. That matters
  // because printf may show a NaN's sign, as nan or -nan, and the sign depends on what does the
  // dividing.
  volatile double zero = 0.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%f", zero / zero);
  return buf;
}

// Everything up to the second test's first parallel run.
std::string untilParallel(const std::string& seq1, const std::string& seq2) {
  // Of the two sequential times only seq2 counts for the speedups that follow: after 300 and 200,
  // a parallel 100 is reported as 200 / 100 = 2.000000.
  return kTest1 + kSeparator + expected::kTest2Header + seqLine(seq1) +
         seqLine(seq2) + expected::kTest2Parallel;
}

std::string test2Passed() { return expected::kTest2Passed + kSeparator; }

// The third test up to its parallel run, with two sequential runs.
std::string test3UntilParallel(const std::string& seq1,
                               const std::string& seq2) {
  return expected::kTest3Header + kSubset + seqLine(seq1) + kSubset +
         seqLine(seq2) + expected::kTest3Parallel;
}

// The speedup comes in as text and is not computed here, so the expected digits stay independent
// of the driver's arithmetic. Both sequential times are fixed at 0.
std::string test3Passed(const std::string& par, const std::string& speedup) {
  return test3UntilParallel("0", "0") + parLine(par, speedup) +
         expected::kTest3End;
}

// The third test's clock script when it is not the point of the case.
const std::string kTest3Clock = "0,0,40";
// Must agree with kTest3Clock: 0 / 40 prints as 0.000000, and the third test passes even so.
const std::string kTest3Ok = test3Passed("40", "0.000000");

// One run of the driver: the environment that scripts it and the exact result it must give. name
// only labels failures.
struct Scenario {
  const char* name;
  std::vector<std::string> env;
  std::string out;
  std::string err;
  // 0 when all three tests pass, 1 as soon as one fails; the later tests then print nothing.
  int status;
};

std::string repeat(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) {
    r += s;
  }
  return r;
}

// FAKE_CLOCK lists the times that the runs report, in order: two sequential and up to five
// parallel runs of the second test, then two sequential and one parallel of the third. The second
// test ends at the first speedup of 1.5 or more: with 299,299,200,201,300,250,199 that is the
// fifth, 299 / 199 = 1.502513. A parallel 0 after 100 gives inf and passes, while the NaN of 0 / 0
// and the -20 of a clock set back count as short.
std::vector<Scenario> scenarios() {
  const std::string nan = nanText();
  // FAKE_BUSCAR_26=0,0,5 gives one mask per parallel run, so the third run is the first wrong one.
  // Mask 5 has bits 0 and 2, which print 122737 and 287373 and the sum 410110. Bit 63 selects no
  // value, so only a newline is printed, with no complaint about a sum. Masks are shown as signed
  // numbers: 2^63 + 14 appears as -9223372036854775794. In the third test 7,12,40 must give 12 /
  // 40 = 0.300000, from the later sequential run.
  return {
      {"passes on the first parallel run",
       {"FAKE_CLOCK=300,200,100," + kTest3Clock},
       untilParallel("300", "200") + parLine("100", "2.000000") +
           test2Passed() + kTest3Ok,
       "",
       0},
      {"exactly 1.5 passes",
       {"FAKE_CLOCK=5,3,2," + kTest3Clock},
       untilParallel("5", "3") + parLine("2", "1.500000") + test2Passed() +
           kTest3Ok,
       "",
       0},
      {"1.495 five times fails",
       {"FAKE_CLOCK=10,299,200,200,200,200,200"},
       untilParallel("10", "299") + repeat(parLine("200", "1.495000"), 5),
       expected::kTest2Exhausted,
       1},
      {"threshold reached on the fifth run",
       {"FAKE_CLOCK=299,299,200,201,300,250,199," + kTest3Clock},
       untilParallel("299", "299") + parLine("200", "1.495000") +
           parLine("201", "1.487562") + parLine("300", "0.996667") +
           parLine("250", "1.196000") + parLine("199", "1.502513") +
           test2Passed() + kTest3Ok,
       "",
       0},
      {"parallel time 0 passes",
       {"FAKE_CLOCK=100,100,0," + kTest3Clock},
       untilParallel("100", "100") + parLine("0", "inf") + test2Passed() +
           kTest3Ok,
       "",
       0},
      {"both times 0 is short",
       {"FAKE_CLOCK=0,0,0,0,0,0,0"},
       untilParallel("0", "0") + repeat(parLine("0", nan), 5),
       expected::kTest2Exhausted,
       1},
      {"clock set back is short",
       {"FAKE_CLOCK=100,100,-5,50," + kTest3Clock},
       untilParallel("100", "100") + parLine("-5", "-20.000000") +
           parLine("50", "2.000000") + test2Passed() + kTest3Ok,
       "",
       0},
      {"wrong parallel mask on a later run",
       {"FAKE_CLOCK=100,100,90,90", "FAKE_BUSCAR_26=0,0,5"},
       untilParallel("100", "100") + repeat(parLine("90", "1.111111"), 2) +
           "122737 287373 \n",
       "El subconjunto suma 410110, no 0\nLa solucion debio ser 0, no 5\n",
       1},
      {"wrong parallel mask with bit 63",
       {"FAKE_CLOCK=100,100", "FAKE_BUSCAR_26=9223372036854775808"},
       untilParallel("100", "100") + "\n",
       "La solucion debio ser 0, no -9223372036854775808\n",
       1},
      {"wrong reference mask",
       {"FAKE_CLOCK=100", "FAKE_BUSCARSEQ_26=0,3"},
       kTest1 + kSeparator + expected::kTest2Header + seqLine("100") +
           "122737 -37364 \n",
       "El subconjunto suma 85373, no 0\n"
       "Bug del profesor: la solucion debio ser 0, no 3\n",
       1},
      {"third test, parallel mask 0",
       {"FAKE_CLOCK=300,200,100,0,0", "FAKE_BUSCAR_29=0"},
       untilParallel("300", "200") + parLine("100", "2.000000") +
           test2Passed() + test3UntilParallel("0", "0") +
           "Solucion incorrecta:\nsubconjunto no existe\nDebio ser:\n" +
           kSubset,
       "",
       1},
      {"third test, a wrong subset",
       {"FAKE_CLOCK=300,200,100,0,0", "FAKE_BUSCAR_29=8"},
       untilParallel("300", "200") + parLine("100", "2.000000") +
           test2Passed() + test3UntilParallel("0", "0") +
           "Solucion incorrecta:\n122737 \nDebio ser:\n" + kSubset,
       "El subconjunto suma 122737, no 0\n",
       1},
      {"third test uses its last sequential run",
       {"FAKE_CLOCK=300,200,100,7,12,40"},
       untilParallel("300", "200") + parLine("100", "2.000000") +
           test2Passed() + test3UntilParallel("7", "12") +
           parLine("40", "0.300000") + expected::kTest3End,
       "",
       0},
      {"first test, parallel mask 0",
       {"FAKE_BUSCAR_5=0"},
       "Test 1: El ejemplo del enunciado\n" + kSubset,
       "La solucion debio ser 14, no 0\n",
       1},
      {"first test, parallel mask 7",
       {"FAKE_BUSCAR_5=7"},
       "Test 1: El ejemplo del enunciado\n" + kSubset,
       "La solucion debio ser 14, no 7\n",
       1},
      {"first test, parallel mask with bit 63",
       {"FAKE_BUSCAR_5=9223372036854775822"},
       "Test 1: El ejemplo del enunciado\n" + kSubset,
       "La solucion debio ser 14, no -9223372036854775794\n",
       1},
      {"first test, no solution on either side",
       {"FAKE_BUSCARSEQ_5=0", "FAKE_BUSCAR_5=0",
        "FAKE_CLOCK=300,200,100," + kTest3Clock},
       "Test 1: El ejemplo del enunciado\nsubconjunto no existe\n"
       "subconjunto no existe\ntest 1 aprobado\n" +
           kSeparator + expected::kTest2Header + seqLine("300") +
           seqLine("200") + expected::kTest2Parallel +
           parLine("100", "2.000000") + test2Passed() + kTest3Ok,
       "",
       0},
  };
}

// EXPECT rather than ASSERT, so that one bad run shows all its differences and the remaining
// scenarios still run.
void expectRun(const RunResult& run, const Scenario& s) {
  EXPECT_EQ(run.out, s.out);
  EXPECT_EQ(run.err, s.err);
  EXPECT_EQ(run.status, s.status);
}

TEST(Driver, Scenarios) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    expectRun(runProgram(DRIVER_FAKE_PATH, {}, s.env), s);
  }
}

// A passing first test writes exactly seven lines, 120 characters, before
// the second test's header.
TEST(Driver, FirstTestWritesSevenLines) {
  // The speedup 3 / 1 passes at once. The first test takes nothing from the clock script.
  const RunResult run =
      runProgram(DRIVER_FAKE_PATH, {}, {"FAKE_CLOCK=3,3,1," + kTest3Clock});
  const std::string seven = run.out.substr(0, 120);
  EXPECT_EQ(seven, kTest1 + kSeparator);
  EXPECT_EQ(std::count(seven.begin(), seven.end(), '\n'), 7);
  // substr throws std::out_of_range when the output is shorter than 120 characters, so a truncated
  // run can't pass unnoticed.
  EXPECT_EQ(run.out.substr(120, 7), "Test 2:");
}

// Nothing from the command line reaches the driver.
TEST(Driver, ArgumentsChangeNothing) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    // Option-like words, a number and an empty argument must all leave the output and status of
    // the run without arguments.
    expectRun(runProgram(DRIVER_FAKE_PATH, {"--help", "-v", "5", ""}, s.env),
              s);
  }
}

}  // namespace
