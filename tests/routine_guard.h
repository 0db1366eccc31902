// Guards around one call of a routine under test: its values are read-only
// and end right before an unmapped page, and a watchdog bounds the call. A
// fault on those pages, or a call that outlasts its limit, ends the test
// process at once with a one-sentence report that names the case.
#ifndef TESTS_ROUTINE_GUARD_H
#define TESTS_ROUTINE_GUARD_H

#include <cstdint>
#include <string>
#include <vector>

namespace guard {

// The most values a guarded copy holds.
constexpr std::size_t kMaxValues = 128;

// Copies values so that the last one is the last int before an unmapped page,
// and makes the copy read-only: a write into it, or a read past its end,
// faults every time. The copy stays valid until the next call.
const std::int32_t* readOnlyCopy(const std::vector<std::int32_t>& values);

// Arms the reports for one call of buscar on the named case: a fault on the
// guarded pages, or no return within seconds, ends the process with status 1.
// workersHeld: the thread seam holds each worker until its join.
void watch(const std::string& caseName, unsigned seconds, bool workersHeld);

// Disarms the watchdog after the call has returned.
void unwatch();

}  // namespace guard

#endif
