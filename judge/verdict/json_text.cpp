/*
 * Text becomes JSON in two passes: bytes are first repaired into well-formed UTF-8, then quotes,
 * backslashes and control characters are escaped. Both the repair and outside callers use the same
 * sequence check. No state is shared; each function only reads its arguments.
 */
#include "json_text.h"

#include <cstdio>

namespace judge {

namespace {

std::string escaped(const std::string& s) {
  std::string out;
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the u < 0x20 test below.
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(u));
          out += code;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

// Bytes that are not UTF-8 (a routine's output may hold anything) become
// U+FFFD, so that every JSON reader takes the file.
std::string utf8(const std::string& s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8SequenceAt(s, i);
    if (len > 0) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xef\xbf\xbd";
      // Skips one byte only, so valid text after a broken lead survives: E2 41 gives U+FFFD, then
      // "A".
      ++i;
    }
  }
  return out;
}

}  // namespace

std::size_t utf8SequenceAt(const std::string& s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  if (b < 0x80) {
    len = 1;
  } else if (b >= 0xc2 && b <= 0xdf) {
    len = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    len = 3;
  } else if (b >= 0xf0 && b <= 0xf4) {
    len = 4;
  }
  // The length test comes first, so the loop never reads past the end on a cut-off sequence.
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
  }
  if (ok && len == 3) {
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    // Rejects overlong forms (E0 80 80) and surrogates (ED A0 80 is U+D800).
    ok = !(b == 0xe0 && b1 < 0xa0) && !(b == 0xed && b1 >= 0xa0);
  }
  if (ok && len == 4) {
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    // Rejects overlong forms below U+10000 and anything above U+10FFFF.
    ok = !(b == 0xf0 && b1 < 0x90) && !(b == 0xf4 && b1 >= 0x90);
  }
  return ok ? len : 0;
}

std::string jsonString(const std::string& s) {
  return "\"" + escaped(utf8(s)) + "\"";
}

std::string jsonStrings(const std::vector<std::string>& items) {
  std::string out = "[";
  const char* comma = "";
  for (const std::string& item : items) {
    out += comma + jsonString(item);
    comma = ", ";
  }
  return out + "]";
}

}  // namespace judge
