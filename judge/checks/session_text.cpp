#include "session_text.h"

#include <cstdio>
#include <cstdlib>

namespace judge {

namespace {

constexpr const char* kHead = "judge session 1\n";
constexpr const char* kTail = "end\n";

void putNumber(std::string& out, long long v) {
  out += std::to_string(v);
  out += '\n';
}

// A double as text that reads back to the same double.
void putReal(std::string& out, double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g\n", v);
  out += text;
}

// Its length, then its bytes: any bytes at all, line breaks included.
void putText(std::string& out, const std::string& s) {
  putNumber(out, static_cast<long long>(s.size()));
  out += s;
  out += '\n';
}

// Reads from text at a cursor, each read false once the text has not what
// it asks for.
struct Reader {
  const std::string& text;
  std::size_t at = 0;

  bool line(std::string& got) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      return false;
    }
    got = text.substr(at, end - at);
    at = end + 1;
    return true;
  }

  bool number(long long& v, long long least, long long most) {
    std::string got;
    if (!line(got) || got.empty()) {
      return false;
    }
    char* end = nullptr;
    v = std::strtoll(got.c_str(), &end, 10);
    return *end == '\0' && v >= least && v <= most;
  }

  bool real(double& v) {
    std::string got;
    if (!line(got) || got.empty()) {
      return false;
    }
    char* end = nullptr;
    v = std::strtod(got.c_str(), &end);
    return *end == '\0';
  }

  bool flag(bool& v) {
    long long n = 0;
    if (!number(n, 0, 1)) {
      return false;
    }
    v = n == 1;
    return true;
  }

  bool bytes(std::string& s) {
    long long size = 0;
    if (!number(size, 0, static_cast<long long>(text.size()))) {
      return false;
    }
    const auto n = static_cast<std::size_t>(size);
    if (text.size() - at < n + 1 || text[at + n] != '\n') {
      return false;
    }
    s = text.substr(at, n);
    at += n + 1;
    return true;
  }

  bool literal(const char* want) {
    const std::string w = want;
    if (text.compare(at, w.size(), w) != 0) {
      return false;
    }
    at += w.size();
    return true;
  }
};

bool sameFinding(const Finding& a, const Finding& b) {
  return a.status == b.status && a.sentence == b.sentence && a.log == b.log;
}

}  // namespace

std::string sessionText(const Session& s) {
  std::string out = kHead;
  for (const Finding& f : s.report.findings) {
    putNumber(out, static_cast<long long>(f.status));
    putText(out, f.sentence);
    putText(out, f.log);
  }
  for (const Criterion c : s.firstMet) {
    putNumber(out, static_cast<long long>(c));
  }
  putNumber(out, s.hung ? 1 : 0);
  putNumber(out, s.held ? 1 : 0);
  putNumber(out, s.unholdable ? 1 : 0);
  putReal(out, s.untimedMs);
  putReal(out, s.plainMs);
  putText(out, s.internal);
  out += kTail;
  return out;
}

// What a session text holds, read whole before any of it is set.
struct Read {
  Finding findings[kCriteria];
  FirstMet firstMet = noneMet();
  bool hung = false;
  bool held = false;
  bool unholdable = false;
  double untimedMs = 0;
  double plainMs = 0;
  std::string internal;
};

bool readSessionText(const std::string& text, Session& s) {
  Read got;
  Reader r{text};
  if (!r.literal(kHead)) {
    return false;
  }
  for (Finding& f : got.findings) {
    long long status = 0;
    if (!r.number(status, 0, static_cast<long long>(Status::kNotApplicable)) ||
        !r.bytes(f.sentence) || !r.bytes(f.log)) {
      return false;
    }
    f.status = static_cast<Status>(status);
  }
  for (Criterion& c : got.firstMet) {
    long long id = 0;
    if (!r.number(id, 0, static_cast<long long>(Criterion::kCount))) {
      return false;
    }
    c = static_cast<Criterion>(id);
  }
  if (!r.flag(got.hung) || !r.flag(got.held) || !r.flag(got.unholdable) ||
      !r.real(got.untimedMs) || !r.real(got.plainMs) ||
      !r.bytes(got.internal) || !r.literal(kTail) || r.at != text.size()) {
    return false;
  }
  for (int id = 0; id < kCriteria; ++id) {
    s.report.findings[id] = got.findings[id];
  }
  s.firstMet = got.firstMet;
  s.hung = got.hung;
  s.held = got.held;
  s.unholdable = got.unholdable;
  s.untimedMs = got.untimedMs;
  s.plainMs = got.plainMs;
  s.internal = got.internal;
  return true;
}

bool onlyItsOwn(const Session& before, const Session& after, Criterion id) {
  for (int i = 0; i < kCriteria; ++i) {
    if (i != static_cast<int>(id) &&
        !sameFinding(before.report.findings[i], after.report.findings[i])) {
      return false;
    }
  }
  return before.firstMet == after.firstMet && before.hung == after.hung &&
         before.unholdable == after.unholdable &&
         before.internal == after.internal;
}

}  // namespace judge
