// A sanitizer's report as the routine's own code would show it in a program
// of its author's: the frames of the judge's runner (the seam that starts
// each worker and may hold it, the runner's main that calls buscar) left
// out, the sanitizer's own frames without the paths of its sources, no
// offsets into the runner, and mangled names demangled. The routine's frames
// stay as they are, with their files and lines.
#ifndef JUDGE_SANITIZER_REPORT_H
#define JUDGE_SANITIZER_REPORT_H

#include <string>

#include "messages.h"

namespace judge {

// The folder of the judge's own sources, from which its runner was built.
const std::string& judgeSources();

// Whether folder (without its last '/') holds the judge's own code, given
// the folder sources of the judge's sources: sources itself, and the
// runner's code and the protocol in runner/ and protocol/ below it; not
// another folder below it, such as the tests' routines.
bool isJudgesFolder(const std::string& folder, const std::string& sources);

// report, as a sanitizer wrote it for a runner whose own code was built from
// the folder sources, as the routine's code shows it. A stack left with
// none of the routine's frames says in lang that it is the judge's code;
// a note that a sleep synchronised the threads, when only the judge's code
// slept, is left out.
std::string asRoutineShows(Lang lang, const std::string& report,
                           const std::string& sources);

}  // namespace judge

#endif
