// Test-only: linked with -Wl,--wrap=gettimeofday.
#include "clock_seam.h"

#include <cstddef>

// The asm labels bind these C++ names to the symbols of --wrap: calls of gettimeofday reach the
// wrapper, and the real name leads to the library's own.
extern "C" int realGettimeofday(timeval* tv,
                                void* tz) __asm__("__real_gettimeofday");
extern "C" int wrapGettimeofday(timeval* tv,
                                void* tz) __asm__("__wrap_gettimeofday");

namespace {

std::vector<timeval> readings;
std::size_t next = 0;
bool timeZone = false;

}  // namespace

extern "C" int wrapGettimeofday(timeval* tv, void* tz) {
  // Calls answered by the real clock leave next alone, so used() never exceeds the script's
  // length.
  if (next >= readings.size()) {
    return realGettimeofday(tv, tz);
  }
  timeZone = timeZone || tz != nullptr;
  *tv = readings[next++];
  return 0;
}

namespace clockseam {

void script(const std::vector<timeval>& r) {
  readings = r;
  next = 0;
  timeZone = false;
}

int used() { return static_cast<int>(next); }

bool sawTimeZone() { return timeZone; }

timeval at(std::uint64_t ms, long usec) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  // For ms = 1234 and usec = 5, tv_sec is 1 and tv_usec is 234 * 1000 + 5 = 234005.
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000 + usec);
  return tv;
}

}  // namespace clockseam
