// A link seam around gettimeofday (ld --wrap) that plays back a script of
// clock readings, for the stopwatch tests.
#ifndef TESTS_CLOCK_SEAM_H
#define TESTS_CLOCK_SEAM_H

#include <sys/time.h>

#include <cstdint>
#include <vector>

namespace clockseam {

// The readings that the next calls of gettimeofday return, one per call.
// Past the end of the script the real clock answers again.
void script(const std::vector<timeval>& readings);

// Calls taken from the script so far, and whether any passed a time zone.
int used();
bool sawTimeZone();

// The reading for a count of milliseconds since the epoch plus usec more
// microseconds (0..999).
timeval at(std::uint64_t ms, long usec);

}  // namespace clockseam

#endif
