// The judge: decides whether a routine's buscar works, from the outside.
//
//   judge --dir DIR [--part all|untimed|timed] [--seed N] [--lang es|en]
//         [--json FILE] [--report-dir RDIR] [--printed-under ID]
//         [-- PREFIX...]
//   judge --describe
//
// DIR holds what the routine's build made: the runners (runner, and
// runner_tsan and runner_asan where the compiler has those sanitizers), the
// course program tarea, and routine.txt, which names the routine. Every one
// of them is started as PREFIX... PROGRAM, so that a sandbox may hold them.
// The answers that are right, the clock and the verdict stay here.
//
// Prints its report on standard output, each criterion's line as soon as it
// is decided, and on standard error what a long part is doing; with --json,
// writes it to FILE as well; with --report-dir, writes it, whole, to
// RDIR/report.txt and as JSON to RDIR/report.json, and says so in its last
// line, so that the report outlives a terminal that scrolled it away. Ends with
// status 0 when every criterion was judged and passed, 1 when one failed, 2
// when it could not judge (bad arguments, a runner that cannot be started), 3
// when none failed but some could not be judged on this machine (too few free
// processors for the timed ones, say).
//
// --printed-under ID says that a run of the untimed part apart found buscar
// printing under its criterion ID (writes_nothing): a timed call or a run
// of the program that prints only leaves its criterion not checked, as
// told there, so that one printf is one fault where the parts run apart,
// as the class grader runs them.
//
// With --describe, prints instead what programs that drive the judge need to
// know of it, as one JSON object, and ends with status 0: the criteria in
// report order (the table of criteria.h) and the values that --seed, --lang
// and --part take.
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "criteria.h"
#include "json_text.h"
#include "parts.h"
#include "pipe_io.h"
#include "report.h"
#include "session.h"

namespace {

using judge::Lang;

constexpr int kNotJudgedStatus = 3;

// What --seed, --lang and --part take: what the options are read by, and
// what --describe says they take.
constexpr std::uint64_t kSeedMin = 0;
constexpr std::uint64_t kSeedMax = std::numeric_limits<std::uint64_t>::max();

const char* const kParts[] = {"all", "untimed", "timed"};

struct Options {
  std::string dir;
  std::string part = "all";
  std::string json;
  std::string reportDir;
  bool seedGiven = false;
  std::uint64_t seed = 0;
  bool langGiven = false;
  Lang lang = Lang::kEn;
  judge::Criterion printedUnder = judge::Criterion::kCount;
  std::vector<std::string> prefix;
  bool describe = false;
};

int usage(const char* why) {
  std::fprintf(stderr,
               "judge: %s\nusage: judge --dir DIR [--part all|untimed|timed] "
               "[--seed N] [--lang es|en] [--json FILE] [--report-dir RDIR] "
               "[--printed-under ID] [-- PREFIX...]\n"
               "       judge --describe\n",
               why);
  return 2;
}

// Reads text, decimal digits only, into seed; false, with seed as it was,
// when text is not a number from kSeedMin to kSeedMax.
bool parseSeed(const char* text, std::uint64_t& seed) {
  if (text == nullptr || *text < '0' || *text > '9') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < kSeedMin || v > kSeedMax) {
    return false;
  }
  seed = v;
  return true;
}

// Whether value is one of kParts.
bool isPart(const std::string& value) {
  for (const char* part : kParts) {
    if (value == part) {
      return true;
    }
  }
  return false;
}

// The untimed criterion whose id is value, into id; false when none is.
bool parseUntimed(const std::string& value, judge::Criterion& id) {
  for (int i = 0; i < judge::kCriteria; ++i) {
    const auto c = static_cast<judge::Criterion>(i);
    if (!judge::timed(c) && value == judge::idName(c)) {
      id = c;
      return true;
    }
  }
  return false;
}

// Prints the criteria and the options' values as one JSON object.
int describe() {
  std::vector<std::string> langs;
  langs.reserve(judge::kLangCount);
  for (int k = 0; k < judge::kLangCount; ++k) {
    langs.emplace_back(judge::languageWords(static_cast<Lang>(k)).code);
  }
  const std::string text =
      "{\"criteria\": " + judge::criteriaJson() +
      ", \"inputs\": {\"seed\": {\"min\": " + std::to_string(kSeedMin) +
      ", \"max\": " + std::to_string(kSeedMax) +
      "}, \"lang\": " + judge::jsonStrings(langs) + ", \"part\": " +
      judge::jsonStrings({std::begin(kParts), std::end(kParts)}) + "}}\n";
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

// Reads the arguments into o; returns an error text, or nullptr.
const char* parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--describe") {
      o.describe = true;
      continue;
    }
    if (arg == "--") {
      for (int k = i + 1; k < argc; ++k) {
        o.prefix.emplace_back(argv[k]);
      }
      break;
    }
    if (!hasValue) {
      return "an option lacks its value, or is unknown";
    }
    const std::string value = argv[++i];
    if (arg == "--dir") {
      o.dir = value;
    } else if (arg == "--part") {
      if (!isPart(value)) {
        return "--part takes all, untimed or timed";
      }
      o.part = value;
    } else if (arg == "--seed") {
      if (!parseSeed(value.c_str(), o.seed)) {
        return "--seed takes a number from 0 to 2^64 - 1";
      }
      o.seedGiven = true;
    } else if (arg == "--lang") {
      if (!judge::langOfCode(value, o.lang)) {
        return "--lang takes es or en";
      }
      o.langGiven = true;
    } else if (arg == "--json") {
      o.json = value;
    } else if (arg == "--report-dir") {
      o.reportDir = value;
    } else if (arg == "--printed-under") {
      if (!parseUntimed(value, o.printedUnder)) {
        return "--printed-under takes the id of an untimed criterion";
      }
    } else {
      return "unknown option";
    }
  }
  if (o.dir.empty() && !o.describe) {
    return "--dir is needed";
  }
  // Read before any thread is started. A seed that is set but cannot be
  // taken is refused, not replaced by a drawn one: whoever set it wants
  // that run replayed, and the grader refuses the same.
  const char* env =
      std::getenv("BUSCAR_SEED");  // NOLINT(concurrency-mt-unsafe)
  if (!o.seedGiven && env != nullptr && *env != '\0') {
    if (!parseSeed(env, o.seed)) {
      return "BUSCAR_SEED takes a number from 0 to 2^64 - 1";
    }
    o.seedGiven = true;
  }
  return nullptr;
}

std::string routineOf(const std::string& dir) {
  std::ifstream in(dir + "/routine.txt");
  std::string line;
  std::getline(in, line);
  return line.empty() ? "?" : line;
}

// The seed of this run: given (by --seed or BUSCAR_SEED), or drawn.
std::uint64_t seedOf(const Options& o) {
  if (o.seedGiven) {
    return o.seed;
  }
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The folder that holds path: what is before its last slash, or ".".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Replaces path by text through a temporary file in its folder, written to
// the disk before the rename and the rename after it, so that a reader
// never sees half a report, not even after a crash of the machine; false
// when it cannot be written.
bool writeFile(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                      0644);  // NOLINT(cppcoreguidelines-pro-type-vararg)
  if (fd < 0) {
    return false;
  }
  const bool written =
      judge::writeWhole(fd, text.data(), text.size()) && fsync(fd) == 0;
  if (close(fd) != 0 || !written ||
      std::rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  const int dir =
      open(folderOf(path).c_str(),
           O_RDONLY | O_DIRECTORY |
               O_CLOEXEC);  // NOLINT(cppcoreguidelines-pro-type-vararg)
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Writes the whole report (head, the criteria, where it is) to
// dir/report.txt and its JSON to dir/report.json, then prints where they
// are; false, after saying so, when they cannot be written.
bool writeReportDir(const std::string& dir, const std::string& head,
                    const judge::Report& report) {
  const std::string txt = dir + "/report.txt";
  const std::string js = dir + "/report.json";
  const std::string where =
      judge::say(report.lang, judge::Sentence::kReportIn, {txt, js}) + "\n";
  if (!writeFile(txt, head + judge::text(report) + where) ||
      !writeFile(js, judge::json(report))) {
    std::fprintf(stderr, "judge: cannot write %s\n", txt.c_str());
    return false;
  }
  std::fputs(where.c_str(), stdout);
  return true;
}

// Fills s from the options and prints the report's head (the routine and,
// for a timed part, the seed), which it returns.
std::string startSession(const Options& o, judge::Session& s) {
  s.dir = o.dir;
  s.prefix = o.prefix;
  s.report.lang = o.langGiven ? o.lang : judge::langFromEnvironment();
  s.report.part = o.part;
  s.report.seed = seedOf(o);
  s.report.routine = routineOf(o.dir);
  s.plain = judge::makeRunner(s.prefix, s.dir + "/runner", {});
  s.firstMet[judge::kPrintedSlot] = o.printedUnder;
  std::string head = judge::say(s.report.lang, judge::Sentence::kBuiltFrom,
                                {o.dir, judge::printable(s.report.routine)}) +
                     "\n";
  if (o.part != "untimed") {
    head += judge::say(s.report.lang, judge::Sentence::kParallelismSeed,
                       {std::to_string(s.report.seed)}) +
            "\n";
  }
  std::fputs(head.c_str(), stdout);
  std::fflush(stdout);
  return head;
}

}  // namespace

int main(int argc, char** argv) {
  // No process of the routine's may trace this one or read its memory, and
  // what its runners leave behind comes here to be killed.
  prctl(PR_SET_DUMPABLE, 0);
  // Where that cannot be had, a runner's own group is still killed.
  static_cast<void>(judge::adoptOrphans());
  // A runner that dies while we write to it must not take the judge along.
  std::signal(SIGPIPE, SIG_IGN);
  // Stopped (SIGHUP, SIGINT, SIGTERM), it kills every process that it started
  // and ends with status 128 + the signal; killed outright, its children die
  // with it all the same (PR_SET_PDEATHSIG).
  judge::stopChildrenOnSignals();
  Options o;
  if (const char* why = parse(argc, argv, o)) {
    return usage(why);
  }
  if (o.describe) {
    return describe();
  }
  judge::Session s;
  const std::string head = startSession(o, s);
  // Each criterion's line goes out once it is decided; what a long part is
  // doing goes to standard error, so that standard output is the report.
  s.stream = stdout;
  s.doing = stderr;
  judge::judgeParts(s, judge::realCaller(), o.part);
  judge::stop(s.plain);
  if (!s.internal.empty()) {
    std::fprintf(stderr, "judge: %s\n", s.internal.c_str());
    return 2;
  }
  judge::showRest(s);
  std::fputs(judge::verdictLine(s.report).c_str(), stdout);
  if (!o.json.empty() && !writeFile(o.json, judge::json(s.report))) {
    std::fprintf(stderr, "judge: cannot write %s\n", o.json.c_str());
    return 2;
  }
  if (!o.reportDir.empty() && !writeReportDir(o.reportDir, head, s.report)) {
    return 2;
  }
  // A routine that nothing failed, but that this machine could not judge
  // to the end, neither passes nor fails.
  if (!judge::passed(s.report)) {
    return 1;
  }
  return judge::notJudged(s.report) > 0 ? kNotJudgedStatus : 0;
}
