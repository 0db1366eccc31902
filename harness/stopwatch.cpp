// Millisecond stopwatch on the wall clock.
#include <sys/time.h>

#include <cstdint>

#include "harness.h"

namespace {

// The reading taken by the last resetTime; 0 until the first. Main thread
// only: the stopwatch is never read while workers run.
std::int32_t time0 = 0;

// Returns the wall clock as milliseconds since the epoch, cut to a whole
// millisecond and kept to its low 32 bits (two's complement). The arithmetic
// is unsigned so that the wrap is defined; the result of gettimeofday is not
// examined, as there is nothing better to report.
std::int32_t reading() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const std::uint32_t ms = static_cast<std::uint32_t>(now.tv_sec) * 1000U +
                           static_cast<std::uint32_t>(now.tv_usec / 1000);
  return static_cast<std::int32_t>(ms);
}

}  // namespace

void resetTime() { time0 = reading(); }

std::int32_t getTime() {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(reading()) -
                                   static_cast<std::uint32_t>(time0));
}
