// The judge's own clock: steady, in its own process, so that nothing the
// routine does to the time of day moves it.
#ifndef JUDGE_CLOCK_H
#define JUDGE_CLOCK_H

#include <chrono>

namespace judge {

using Clock = std::chrono::steady_clock;

// Milliseconds from start to now on the judge's clock.
inline double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

}  // namespace judge

#endif
