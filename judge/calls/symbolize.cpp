#include "symbolize.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "child_process.h"

// The toolchain's symbolizer, as the build found it: the compiler's own
// llvm-symbolizer, or addr2line; empty for none.
#ifndef JUDGE_SYMBOLIZER
#define JUDGE_SYMBOLIZER ""
#endif

namespace judge {

namespace {

// How long the symbolizer may take: it reads a program built from the
// routine's code, which may be made to be slow to read.
constexpr double kSymbolizeMs = 5000;

// One frame of program's that names no function, taken apart.
struct Unnamed {
  std::string indent;  // the blanks before '#'
  std::string number;  // "#3"
  std::string module;  // "runner_tsan+0xde726"
  std::string offset;  // "de726"
};

bool hexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// Whether s is "0x" and hex digits, at most 16.
bool isHex(const std::string& s) {
  if (s.size() < 3 || s.size() > 18 || s.compare(0, 2, "0x") != 0) {
    return false;
  }
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (!hexDigit(s[i])) {
      return false;
    }
  }
  return true;
}

// s without the blanks at both ends.
std::string trimmed(const std::string& s) {
  const std::size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) {
    return "";
  }
  return s.substr(from, s.find_last_not_of(' ') + 1 - from);
}

// The file name of a path.
std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// line as a frame of program's that names no function: "#3 <null> <null>
// (runner_tsan+0xOFF)" as ThreadSanitizer writes it, "#3 0xADDR
// (/path/runner_asan+0xOFF)" as AddressSanitizer does, either perhaps
// followed by " (BuildId: ...)"; false when it is none.
bool unnamedFrame(const std::string& line, const std::string& program,
                  Unnamed& u) {
  const std::size_t hash = line.find_first_not_of(' ');
  if (hash == std::string::npos || line[hash] != '#') {
    return false;
  }
  std::size_t at = hash + 1;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    ++at;
  }
  if (at == hash + 1 || at >= line.size() || line[at] != ' ') {
    return false;
  }
  std::string rest = line.substr(at + 1);
  const std::size_t build = rest.find(" (BuildId: ");
  if (build != std::string::npos) {
    rest.erase(build);
  }
  const std::size_t open = rest.rfind(" (");
  if (open == std::string::npos || rest.empty() || rest.back() != ')') {
    return false;
  }
  const std::string module = rest.substr(open + 2, rest.size() - open - 3);
  std::string before = trimmed(rest.substr(0, open));
  const std::size_t blank = before.find(' ');
  if (isHex(before.substr(0, blank))) {
    before = blank == std::string::npos ? "" : trimmed(before.substr(blank));
  }
  const std::size_t plus = module.rfind("+0x");
  if ((!before.empty() && before != "<null>" && before != "<null> <null>") ||
      plus == std::string::npos || !isHex(module.substr(plus + 1)) ||
      baseName(module.substr(0, plus)) != baseName(program)) {
    return false;
  }
  u = Unnamed{line.substr(0, hash), line.substr(hash, at - hash), module,
              module.substr(plus + 3)};
  return true;
}

// The lines of text.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
  }
  return lines;
}

// Where offset stands in offsets; offsets.size() when it is not there.
std::size_t indexOf(const std::vector<std::string>& offsets,
                    const std::string& offset) {
  std::size_t k = 0;
  while (k < offsets.size() && offsets[k] != offset) {
    ++k;
  }
  return k;
}

// A function's name as a symbolizer wrote it: empty for "??".
std::string functionName(const std::string& written) {
  return written == "??" ? "" : written;
}

// A FILE:LINE as a symbolizer wrote it: empty when it did not know the file,
// without a note such as " (discriminator 2)".
std::string placeName(const std::string& written) {
  const std::string place = written.substr(0, written.find(" ("));
  return place.compare(0, 2, "??") == 0 ? "" : place;
}

// The command that asks symbolizer for offsets into program.
std::vector<std::string> symbolizerCommand(
    const std::string& symbolizer, const std::string& program,
    const std::vector<std::string>& offsets) {
  std::vector<std::string> command = {symbolizer};
  if (baseName(symbolizer).find("llvm-symbolizer") != std::string::npos) {
    command.insert(command.end(), {"--output-style=GNU", "--no-demangle"});
  }
  command.insert(command.end(), {"-a", "-f", "-i", "-e", program});
  for (const std::string& offset : offsets) {
    command.push_back("0x" + offset);
  }
  return command;
}

// What command writes on its standard output within kSymbolizeMs, at most
// kKeepOutput; false when it could not be run, did not end in time, or
// ended with a status other than 0.
bool runFor(const std::vector<std::string>& command, std::string& written) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  ChildStart s;
  s.command = command;
  s.fds[1] = out[1];
  s.fds[2] = err[1];
  Child child = startChild(s);
  close(out[1]);
  close(err[1]);
  std::string said;
  const bool ended =
      child.pid >= 0 &&
      readUntilClosed(out[0], err[0], written, said, deadlineIn(kSymbolizeMs));
  close(out[0]);
  close(err[0]);
  if (child.pid < 0) {
    return false;
  }
  if (!ended) {
    killGroup(child.pid);
  }
  const int status = reapWithin(child.pid, ended ? kSymbolizeMs : 1000);
  endChild(child.pid, child.folder);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::string> unnamedOffsets(const std::string& report,
                                        const std::string& program) {
  std::vector<std::string> offsets;
  for (const std::string& line : linesOf(report)) {
    Unnamed u;
    if (offsets.size() < kMostOffsets && unnamedFrame(line, program, u) &&
        indexOf(offsets, u.offset) == offsets.size()) {
      offsets.push_back(u.offset);
    }
  }
  return offsets;
}

std::vector<std::vector<Named>> readNamed(
    const std::string& written, const std::vector<std::string>& offsets) {
  std::vector<std::vector<Named>> named(offsets.size());
  const std::vector<std::string> lines = linesOf(written);
  std::size_t group = 0;  // 1 + the offset whose frames are being read
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (isHex(lines[i])) {
      ++group;
      continue;
    }
    if (group == 0 || group > offsets.size() || i + 1 >= lines.size() ||
        isHex(lines[i + 1])) {
      continue;
    }
    named[group - 1].push_back(
        Named{functionName(lines[i]), placeName(lines[i + 1])});
    ++i;
  }
  return named;
}

std::string withNames(const std::string& report, const std::string& program,
                      const std::vector<std::string>& offsets,
                      const std::vector<std::vector<Named>>& named) {
  std::string out;
  for (const std::string& line : linesOf(report)) {
    Unnamed u;
    const std::size_t k = unnamedFrame(line, program, u)
                              ? indexOf(offsets, u.offset)
                              : offsets.size();
    bool known = false;
    if (k < offsets.size() && k < named.size()) {
      for (const Named& n : named[k]) {
        known = known || !n.function.empty() || !n.place.empty();
      }
    }
    if (!known) {
      out += line + "\n";
      continue;
    }
    for (const Named& n : named[k]) {
      out += u.indent + u.number + " " +
             (n.function.empty() ? "<null>" : n.function) +
             (n.place.empty() ? "" : " " + n.place) + " (" + u.module + ")\n";
    }
  }
  if (!report.empty() && report.back() != '\n' && !out.empty()) {
    out.pop_back();
  }
  return out;
}

std::string symbolized(const std::string& report, const std::string& program) {
  const std::string symbolizer = JUDGE_SYMBOLIZER;
  const std::vector<std::string> offsets = unnamedOffsets(report, program);
  std::string written;
  if (symbolizer.empty() || offsets.empty() ||
      !runFor(symbolizerCommand(symbolizer, program, offsets), written)) {
    return report;
  }
  return withNames(report, program, offsets, readNamed(written, offsets));
}

}  // namespace judge
