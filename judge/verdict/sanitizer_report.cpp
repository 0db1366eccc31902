#include "sanitizer_report.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace judge {

namespace {

// The build renames the routine's globals with this suffix
// (build_routine.py's RENAME_SUFFIX), which no demangler knows.
const std::string kRenamed = ".routine";

// Mangled names longer than this are left as they are: no name of a
// routine's needs more, and the demangler's work grows with the name.
constexpr std::size_t kLongestMangled = 1024;

// Whose code a frame runs.
enum class Owner { kRoutine, kJudge, kRuntime };

// One line of a stack, taken apart: "#3 FUNCTION FILE:LINE (MODULE+0xOFF)"
// as ThreadSanitizer writes it, "#3 0xADDR in FUNCTION FILE:LINE:COL" as
// AddressSanitizer does; any part but the function may be missing.
struct Frame {
  std::string indent;    // the blanks before '#'
  std::string function;  // as the sanitizer named it
  std::string place;     // FILE:LINE[:COL]; empty when not known
  std::string module;    // MODULE+0xOFF; empty when not given
};

bool digit(char c) { return c >= '0' && c <= '9'; }

bool hexDigit(char c) {
  return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the text at s[at] is "0x" and hex digits up to the end or a blank.
bool addressAt(const std::string& s, std::size_t at, std::size_t& end) {
  if (s.compare(at, 2, "0x") != 0) {
    return false;
  }
  end = at + 2;
  while (end < s.size() && hexDigit(s[end])) {
    ++end;
  }
  return end > at + 2;
}

// Whether word is FILE:LINE or FILE:LINE:COL with a '/' in FILE.
bool isPlace(const std::string& word) {
  const std::size_t slash = word.find('/');
  const std::size_t colon =
      word.find(':', slash == std::string::npos ? 0 : slash);
  if (slash == std::string::npos || colon == std::string::npos ||
      colon + 1 >= word.size()) {
    return false;
  }
  for (std::size_t i = colon + 1; i < word.size(); ++i) {
    if (!digit(word[i]) && word[i] != ':') {
      return false;
    }
  }
  return true;
}

// line as a frame of a stack; false when it is none.
bool parseFrame(const std::string& line, Frame& f) {
  const std::size_t hash = line.find_first_not_of(' ');
  if (hash == std::string::npos || line[hash] != '#') {
    return false;
  }
  std::size_t at = hash + 1;
  while (at < line.size() && digit(line[at])) {
    ++at;
  }
  if (at == hash + 1 || at >= line.size() || line[at] != ' ') {
    return false;
  }
  std::string rest = line.substr(at + 1);
  std::size_t end = 0;
  if (addressAt(rest, 0, end)) {
    rest = rest.substr(end);
    rest = rest.compare(0, 4, " in ") == 0 ? rest.substr(4) : rest;
  }
  f = Frame{line.substr(0, hash), "", "", ""};
  const std::size_t open = rest.rfind(" (");
  if (!rest.empty() && rest.back() == ')' && open != std::string::npos &&
      rest.find("+0x", open) != std::string::npos) {
    f.module = rest.substr(open + 2, rest.size() - open - 3);
    rest = rest.substr(0, open);
  }
  while (!rest.empty() && rest.front() == ' ') {
    rest.erase(0, 1);
  }
  const std::size_t blank = rest.rfind(' ');
  const std::string last =
      blank == std::string::npos ? rest : rest.substr(blank + 1);
  if (isPlace(last)) {
    // clang names a header that a file includes as "./x.h" by FOLDER/./x.h.
    f.place = last;
    for (std::size_t dot = f.place.find("/./"); dot != std::string::npos;
         dot = f.place.find("/./", dot)) {
      f.place.erase(dot, 2);
    }
    rest = blank == std::string::npos ? "" : rest.substr(0, blank);
  }
  // A runtime that could not name the frame says so: "<null> <null>".
  f.function = rest == "<null>" || rest == "<null> <null>" ? "" : rest;
  return true;
}

// The folder of the file in place, without its last '/'.
std::string folderOf(const std::string& place) {
  const std::string file = place.substr(0, place.find(':', place.rfind('/')));
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash);
}

Owner ownerOf(const Frame& f, const std::string& sources) {
  if (!f.place.empty() && isJudgesFolder(folderOf(f.place), sources)) {
    return Owner::kJudge;
  }
  // The routine's files are named by absolute paths; a relative one is a
  // library's, built elsewhere (the sanitizers', the C library's).
  const bool sanitizerSource =
      f.place.compare(0, 3, "../") == 0 ||
      f.place.find("/libsanitizer/") != std::string::npos ||
      f.place.find("/compiler-rt/") != std::string::npos ||
      f.place.find("/sanitizer_common/") != std::string::npos;
  const bool library =
      f.place.empty() && f.module.find(".so") != std::string::npos;
  // A runtime linked into the runner (as clang links them) has no sources
  // to name, only its names; no routine may define such a name.
  bool runtimeName = false;
  for (const char* prefix : {"__tsan_", "__asan_", "__lsan_", "__ubsan_",
                             "__sanitizer_", "__interceptor_"}) {
    runtimeName = runtimeName || f.function.rfind(prefix, 0) == 0;
  }
  return sanitizerSource || library || (f.place.empty() && runtimeName)
             ? Owner::kRuntime
             : Owner::kRoutine;
}

// name demangled, without the build's suffix; name itself when it is no
// mangled name that the demangler reads.
std::string demangled(const std::string& name) {
  std::string bare = name;
  if (bare.size() > kRenamed.size() &&
      bare.compare(bare.size() - kRenamed.size(), kRenamed.size(), kRenamed) ==
          0) {
    bare.erase(bare.size() - kRenamed.size());
  }
  if (bare.size() > kLongestMangled) {
    return name;
  }
  int status = -1;
  char* plain = abi::__cxa_demangle(bare.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  std::free(plain);  // NOLINT(cppcoreguidelines-no-malloc): the demangler's
  return out;
}

bool nameChar(char c) {
  return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_' || c == '.' || c == '$';
}

// line with every mangled name in it ("_Z" at the start of a word)
// demangled.
std::string demangleWords(const std::string& line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    const bool starts =
        line.compare(i, 2, "_Z") == 0 && (i == 0 || !nameChar(line[i - 1]));
    if (!starts) {
      out += line[i++];
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && nameChar(line[end])) {
      ++end;
    }
    out += demangled(line.substr(i, end - i));
    i = end;
  }
  return out;
}

// A frame's function as the runtimes show it: demangled, and an
// interceptor of a runtime's under the name that it intercepts, as the
// runtimes name it when they name it themselves.
std::string shownName(const std::string& function) {
  const std::string prefix = "__interceptor_";
  return function.rfind(prefix, 0) == 0 ? function.substr(prefix.size())
                                        : demangleWords(function);
}

// line without " (MODULE+0xOFF)" offsets into a program or a library.
std::string withoutOffsets(const std::string& line) {
  std::string out = line;
  for (std::size_t open = out.find(" ("); open != std::string::npos;
       open = out.find(" (", open + 1)) {
    const std::size_t close = out.find(')', open);
    const std::size_t plus = out.find("+0x", open);
    const std::size_t blank = out.find(' ', open + 2);
    if (close != std::string::npos && plus != std::string::npos &&
        plus < close && (blank == std::string::npos || blank > close)) {
      out.erase(open, close + 1 - open);
    }
  }
  return out;
}

// The file name of module, "/lib/libc.so.6+0x94ac2" -> "libc.so.6".
std::string moduleName(const std::string& module) {
  const std::string file = module.substr(0, module.rfind("+0x"));
  return file.substr(file.rfind('/') + 1);
}

// line without the " (BuildId: ...)" notes that clang's runtimes add to a
// module.
std::string withoutBuildIds(const std::string& line) {
  std::string out = line;
  for (std::size_t at = out.find(" (BuildId: "); at != std::string::npos;
       at = out.find(" (BuildId: ", at)) {
    const std::size_t close = out.find(')', at);
    out.erase(at,
              close == std::string::npos ? std::string::npos : close + 1 - at);
  }
  return out;
}

// A sanitizer's summary line, "SUMMARY: TOOL: WHAT [WHERE [in FUNCTION]]",
// with WHERE and FUNCTION replaced by first (the routine's first frame of
// the report, "FILE:LINE in FUNCTION"; empty: none) unless WHERE is a place
// in the routine's code already. WHERE is a FILE:LINE, or a module and
// offset in parentheses where the runtime could not name the frame. Any
// other line is kept as it is.
std::string summaryLine(const std::string& line, const std::string& first,
                        const std::string& sources) {
  const std::string key = "SUMMARY: ";
  const std::size_t tool = line.find(": ", key.size());
  if (line.rfind(key, 0) != 0 || tool == std::string::npos) {
    return line;
  }
  std::size_t from = tool + 2;
  while (from < line.size()) {
    const std::size_t end = std::min(line.find(' ', from), line.size());
    const std::string word = line.substr(from, end - from);
    if (isPlace(word) || word.rfind('(', 0) == 0) {
      Frame f{"", "", isPlace(word) ? word : "", ""};
      if (!f.place.empty() && ownerOf(f, sources) == Owner::kRoutine) {
        return line;
      }
      std::string head = line.substr(0, from);
      while (!head.empty() && head.back() == ' ') {
        head.pop_back();
      }
      if (!first.empty()) {
        head += " ";
        head += first;
      }
      return head;
    }
    from = end + 1;
  }
  return line;
}

// The routine's and the runtime's frames of one stack, numbered anew; the
// judge's left out, or named as such when no other is left. Leaves out the
// whole stack and its heading, the last line of out, when it is the note
// of a sleep that only the judge's code took. The first of the routine's
// frames with a place, when first is still empty, becomes first, as
// "FILE:LINE in FUNCTION".
void flushStack(Lang lang, std::vector<Frame>& stack,
                const std::string& sources, std::vector<std::string>& out,
                bool& skipBlank, std::string& first) {
  if (stack.empty()) {
    return;
  }
  std::vector<std::string> kept;
  bool routine = false;
  for (const Frame& f : stack) {
    const Owner owner = ownerOf(f, sources);
    if (owner == Owner::kJudge) {
      continue;
    }
    routine = routine || owner == Owner::kRoutine;
    if (owner == Owner::kRoutine && !f.place.empty() && first.empty()) {
      first = f.place + " in " + demangleWords(f.function);
    }
    std::string line =
        f.indent + "#" + std::to_string(kept.size()) + " " +
        (f.function.empty() ? moduleName(f.module) : shownName(f.function));
    if (owner == Owner::kRoutine && !f.place.empty()) {
      line += " " + f.place;
    }
    kept.push_back(line);
  }
  const std::string indent = stack.front().indent;
  stack.clear();
  if (!routine && !out.empty() &&
      out.back().find("As if synchronized via sleep:") != std::string::npos) {
    out.pop_back();
    skipBlank = true;
    return;
  }
  if (kept.empty()) {
    kept.push_back(indent + "#0 " + say(lang, Sentence::kJudgeFrames));
  }
  out.insert(out.end(), kept.begin(), kept.end());
}

}  // namespace

bool isJudgesFolder(const std::string& folder, const std::string& sources) {
  return folder == sources || folder == sources + "/runner" ||
         folder == sources + "/protocol";
}

// The folder above this file's room (verdict/), as the debug records name it.
const std::string& judgeSources() {
  static const std::string folder = [] {
    const std::string file = __FILE__;
    const std::size_t room = file.rfind('/');
    const std::size_t slash = room == std::string::npos || room == 0
                                  ? std::string::npos
                                  : file.rfind('/', room - 1);
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
  }();
  return folder;
}

std::string asRoutineShows(Lang lang, const std::string& report,
                           const std::string& sources) {
  std::vector<std::string> out;
  std::vector<Frame> stack;
  bool skipBlank = false;
  std::string first;  // the routine's first frame since the last summary
  std::istringstream in(report);
  std::string raw;
  while (std::getline(in, raw)) {
    Frame f;
    const std::string line = withoutBuildIds(raw);
    if (parseFrame(line, f)) {
      stack.push_back(f);
      continue;
    }
    flushStack(lang, stack, sources, out, skipBlank, first);
    // A runtime that could not name a global says nothing of it.
    if (line.find("Location is global '<null>' at 0x000000000000") !=
        std::string::npos) {
      skipBlank = true;
      continue;
    }
    if (raw.rfind("SUMMARY: ", 0) == 0) {
      out.push_back(demangleWords(summaryLine(raw, first, sources)));
      out.back() = withoutOffsets(withoutBuildIds(out.back()));
      first.clear();
      skipBlank = false;
      continue;
    }
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (skipBlank && blank) {
      skipBlank = false;
      continue;
    }
    skipBlank = false;
    out.push_back(demangleWords(withoutOffsets(line)));
  }
  flushStack(lang, stack, sources, out, skipBlank, first);
  std::string text;
  for (const std::string& l : out) {
    text += l + "\n";
  }
  if (!report.empty() && report.back() != '\n' && !text.empty()) {
    text.pop_back();
  }
  return text;
}

}  // namespace judge
