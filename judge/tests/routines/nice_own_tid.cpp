// Right, with each worker lowering its own priority the way the manual
// gives for one thread: setpriority(PRIO_PROCESS, gettid(), ...).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

void* lowlyWork(void* p) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 1);
  return work(p);
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  return plainSearch(a, valueCount(n), lowlyWork);
}
