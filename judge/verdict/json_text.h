// Text as JSON and as UTF-8: what every JSON that the judge writes (its
// report, --describe) is made of, so that each string is escaped one way.
#ifndef JUDGE_JSON_TEXT_H
#define JUDGE_JSON_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace judge {

// The length of the well-formed UTF-8 sequence at s[i], or 0 if the byte
// there starts none.
std::size_t utf8SequenceAt(const std::string& s, std::size_t i);

// s as a JSON string: quoted, escaped, and every byte that is not UTF-8 (a
// routine's output may hold anything) made U+FFFD, so that every JSON
// reader takes it.
std::string jsonString(const std::string& s);

// items as a JSON array of strings.
std::string jsonStrings(const std::vector<std::string>& items);

}  // namespace judge

#endif
