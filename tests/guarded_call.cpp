/*
 * Brackets one call of buscar with set-up and clean-up, so that only the call itself lies between
 * the two clock readings.
 */
#include "guarded_call.h"

#include <chrono>

#include "buscar.h"
#include "routine_guard.h"

GuardedCall guardedCall(const std::vector<std::int32_t>& values,
                        const std::string& caseName,
                        const seam::Options& options, unsigned seconds) {
  seam::reset(options);
  const std::int32_t* a = guard::readOnlyCopy(values);
  const auto n = static_cast<std::int32_t>(values.size());
  // Armed once the copy is ready, so that preparing the values uses up none of the time limit.
  guard::watch(caseName, seconds, options.hold);
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t answer = buscar(a, n);
  const auto end = std::chrono::steady_clock::now();
  guard::unwatch();
  GuardedCall result{
      answer, std::chrono::duration<double, std::milli>(end - start).count(),
      seam::log()};
  seam::joinLeftovers();
  return result;
}
