// The real program, end to end: real search, real clock, real threads. The
// only test that depends on speed; it runs alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

#include "expected_output.h"
#include "process.h"

namespace {

// Length of the integer at s[at] ("-" and digits), 0 when there is none.
std::size_t integerAt(const std::string& s, std::size_t at) {
  std::size_t end = at;
  if (end < s.size() && s[end] == '-') {
    ++end;
  }
  const std::size_t digits = end;
  while (end < s.size() &&
         std::isdigit(static_cast<unsigned char>(s[end])) != 0) {
    ++end;
  }
  return end > digits ? end - at : 0;
}

// Length of the "%f" text at s[at]: an integer, a point and six digits, or an
// infinity or a NaN; 0 when there is none.
std::size_t decimalAt(const std::string& s, std::size_t at) {
  for (const char* word : {"inf", "-inf", "nan", "-nan"}) {
    if (s.compare(at, std::string(word).size(), word) == 0) {
      return std::string(word).size();
    }
  }
  const std::size_t whole = integerAt(s, at);
  if (whole == 0 || at + whole + 7 > s.size() || s[at + whole] != '.') {
    return 0;
  }
  for (std::size_t i = at + whole + 1; i < at + whole + 7; ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i])) == 0) {
      return 0;
    }
  }
  return whole + 7;
}

// Replaces the number after `label` in line with `mask`, if it is well formed.
void maskField(std::string& line, const std::string& label,
               std::size_t (*numberAt)(const std::string&, std::size_t),
               const std::string& mask) {
  const std::size_t at = line.find(label);
  if (at == std::string::npos) {
    return;
  }
  const std::size_t start = at + label.size();
  const std::size_t length = numberAt(line, start);
  if (length > 0) {
    line.replace(start, length, mask);
  }
}

// The output with every time shown as T and every speedup as S.
std::string maskTimes(const std::string& out) {
  std::istringstream in(out);
  std::string masked;
  std::string line;
  while (std::getline(in, line)) {
    maskField(line, "Tiempo secuencial= ", integerAt, "T");
    maskField(line, "buscar par tiempo= ", integerAt, "T");
    maskField(line, "speedup= ", decimalAt, "S");
    masked += line + (in.eof() ? "" : "\n");
  }
  return masked;
}

TEST(Program, PassesEndToEnd) {
  using namespace expected;
  const RunResult run = runProgram(TAREA_PATH, {}, {});
  const std::string masked = maskTimes(run.out);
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
