// What a check that ran in a copy of the judge's process (forkJudge) did to
// its session, as text that the copy sends back over a pipe: the report's
// findings and the facts of the calls that later checks read.
#ifndef JUDGE_SESSION_TEXT_H
#define JUDGE_SESSION_TEXT_H

#include <string>

#include "session.h"

namespace judge {

// The findings, the ways each ending was told first, the hang and hold
// facts, the calls' time so far and the judge's own error, of s.
std::string sessionText(const Session& s);

// Sets in s what text (from sessionText) holds; false, with s as it was,
// when text is cut short or not such text.
bool readSessionText(const std::string& text, Session& s);

// Whether after differs from before in nothing but criterion id's finding
// and the time that the calls took: a check that reads its session then
// runs alike after either.
bool onlyItsOwn(const Session& before, const Session& after, Criterion id);

}  // namespace judge

#endif
