#include "caller.h"

#include "capacity.h"
#include "clock.h"
#include "harness.h"
#include "symbolize.h"

namespace judge {

namespace {

// The real runners, program, processors and reference search, none of which
// needs a context. A sanitizer's report comes with every frame of the
// runner's named, by the judge when the runtime could not.
Call realBuscar(void* /*context*/, Runner& runner, const CallRequest& q) {
  Call call = callBuscar(runner, q);
  if (!call.log.empty()) {
    call.log = symbolized(call.log, runner.command.back());
  }
  return call;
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
