// The course program's output, judged against what a passing run writes:
// the same lines byte for byte, but for the times and speedups, which vary
// from run to run and are masked before comparing.
#ifndef JUDGE_PROGRAM_OUTPUT_H
#define JUDGE_PROGRAM_OUTPUT_H

#include <string>

namespace judge {

// out with every time shown as T and every speedup as S.
std::string maskTimes(const std::string& out);

// What a passing run writes on standard output, masked, with k parallel
// runs in its second test (1 to 5).
std::string passingOutput(int k);

struct ProgramVerdict {
  bool passed;        // status 0, nothing on standard error, output as a
                      // passing run's
  bool speedMiss;     // failed only on test 2's speedup, after five runs
  int line;           // 1-based first line that differs; 0 if none
  std::string got;    // that line of the output (masked)
  std::string want;   // that line of a passing run
  double speedup;     // test 2's last speedup as printed; -1 if none
  bool foreign;       // that line is none that the program writes itself,
                      // so the routine printed it
  bool wrongAnswer;   // that line is test 3's "Solucion incorrecta:"
  std::string shown;  // then the subset that the program shows for
                      // buscar's answer,
  std::string right;  // and the one that it shows as right
};

// The lines of out that the program may write itself, in their order:
// out without what the routine printed among them.
std::string programLinesOf(const std::string& out);

// Judges a run that ended with exit status (not a signal or time-out) and
// printed out and err.
ProgramVerdict judgeProgram(const std::string& out, const std::string& err,
                            int status);

}  // namespace judge

#endif
