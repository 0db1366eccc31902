#include "caller.h"

#include "capacity.h"
#include "clock.h"
#include "harness.h"

namespace judge {

namespace {

// The real runners, program, processors and reference search, none of which
// needs a context.
Call realBuscar(void* /*context*/, Runner& runner, const CallRequest& q) {
  return callBuscar(runner, q);
}

ProgramRun realProgram(void* /*context*/,
                       const std::vector<std::string>& prefix,
                       const std::string& path, double limitMs) {
  return runProgram(prefix, path, limitMs);
}

double realCapacity(void* /*context*/) { return measureCapacity(); }

double realScanMs(void* /*context*/, const std::vector<std::int32_t>& values) {
  const auto start = Clock::now();
  const std::uint64_t answer =
      buscarSeq(values.data(), static_cast<std::int32_t>(values.size()));
  const double took = msSince(start);
  return answer == 0 ? took : -1;
}

const Caller kReal = {nullptr,      realBuscar, realProgram,
                      realCapacity, realScanMs, true};

}  // namespace

const Caller& realCaller() { return kReal; }

}  // namespace judge
