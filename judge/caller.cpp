#include "caller.h"

#include "capacity.h"

namespace judge {

namespace {

Call realBuscar(void* /*context*/, Runner& runner, const CallRequest& q) {
  return callBuscar(runner, q);
}

ProgramRun realProgram(void* /*context*/,
                       const std::vector<std::string>& prefix,
                       const std::string& path, double limitMs) {
  return runProgram(prefix, path, limitMs);
}

double realCapacity(void* /*context*/) { return measureCapacity(); }

const Caller kReal = {nullptr, realBuscar, realProgram, realCapacity};

}  // namespace

const Caller& realCaller() { return kReal; }

}  // namespace judge
