#include "program_output.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "expected_output.h"

namespace judge {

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

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) {
    out.push_back(line);
  }
  return out;
}

std::string repeated(const std::string& s, int k) {
  std::string out;
  for (int i = 0; i < k; ++i) {
    out += s;
  }
  return out;
}

std::string test2Start() {
  using namespace expected;
  return kTest1 + kSeparator + kTest2Header + seqLine("T") + seqLine("T") +
         kTest2Parallel;
}

// Test 2's parallel runs in a masked output.
int test2Runs(const std::string& masked) {
  const std::string par = expected::parLine("T", "S");
  const std::string start = test2Start();
  if (masked.compare(0, start.size(), start) != 0) {
    return 0;
  }
  int k = 0;
  for (std::size_t at = start.size(); masked.compare(at, par.size(), par) == 0;
       at += par.size()) {
    ++k;
  }
  return k;
}

// Whether line is a subset as the program shows it: integers, each followed
// by one blank.
bool subsetLine(const std::string& line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t length = integerAt(line, at);
    if (length == 0 || at + length >= line.size() || line[at + length] != ' ') {
      return false;
    }
    at += length + 1;
  }
  return !line.empty();
}

// Whether line is one that the program writes itself, in a passing run or in
// a failing one, or no line at all: what the routine did not print.
bool programLine(const std::string& line) {
  for (const char* own :
       {"", "Solucion incorrecta:", "Debio ser:", "subconjunto no existe"}) {
    if (line == own) {
      return true;
    }
  }
  if (subsetLine(line)) {
    return true;
  }
  for (const std::string& passing : lines(passingOutput(5))) {
    if (line == passing) {
      return true;
    }
  }
  return false;
}

// Line i of lines without its trailing blanks; "" past the end.
std::string trimmedAt(const std::vector<std::string>& lines, std::size_t i) {
  std::string line = i < lines.size() ? lines[i] : "";
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

// The speedup printed on test 2's last parallel run.
double test2Speedup(const std::string& out) {
  const std::string label = "speedup= ";
  const std::size_t end = out.find(expected::kTest2Passed);
  const std::size_t at = out.rfind(label, end);
  if (at == std::string::npos) {
    return -1;
  }
  return std::strtod(out.c_str() + at + label.size(), nullptr);
}

}  // namespace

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

std::string passingOutput(int k) {
  using namespace expected;
  const std::string par = parLine("T", "S");
  return test2Start() + repeated(par, k) + kTest2Passed + kSeparator +
         kTest3Header + kSubset + seqLine("T") + kSubset + seqLine("T") +
         kTest3Parallel + par + kTest3End;
}

std::string programLinesOf(const std::string& out) {
  std::istringstream in(out);
  std::string kept;
  std::string line;
  while (std::getline(in, line)) {
    if (programLine(maskTimes(line))) {
      kept += line + (in.eof() ? "" : "\n");
    }
  }
  return kept;
}

ProgramVerdict judgeProgram(const std::string& out, const std::string& err,
                            int status) {
  ProgramVerdict v{false, false, 0, "", "", -1, false, false, "", ""};
  const std::string masked = maskTimes(out);
  const int k = test2Runs(masked);
  const std::string exhausted =
      test2Start() + repeated(expected::parLine("T", "S"), 5);
  v.speedMiss =
      status == 1 && masked == exhausted && err == expected::kTest2Exhausted;
  const std::string want = passingOutput(k < 1 ? 1 : (k > 5 ? 5 : k));
  const std::vector<std::string> got = lines(masked);
  const std::vector<std::string> wanted = lines(want);
  for (std::size_t i = 0; i < got.size() || i < wanted.size(); ++i) {
    const std::string g = i < got.size() ? got[i] : "";
    const std::string w = i < wanted.size() ? wanted[i] : "";
    if (g != w || i >= got.size() || i >= wanted.size()) {
      v.line = static_cast<int>(i) + 1;
      v.got = g;
      v.want = w;
      v.foreign = !programLine(g);
      // Test 3 shows buscar's subset and the right one after its verdict.
      v.wrongAnswer =
          g == "Solucion incorrecta:" && trimmedAt(got, i + 2) == "Debio ser:";
      if (v.wrongAnswer) {
        v.shown = trimmedAt(got, i + 1);
        v.right = trimmedAt(got, i + 3);
      }
      break;
    }
  }
  v.passed = status == 0 && err.empty() && masked == want;
  if (v.passed) {
    v.speedup = test2Speedup(out);
  }
  return v;
}

}  // namespace judge
