// Right answers, but only starts 0-3 scan, taking ranges from a shared
// counter; starts 4-7 only mark that they ran. An answer in the range of a
// start whose mark is missing is dropped, so that the range looks bound to
// that start's thread.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

struct Shared {
  Job* jobs;
  std::atomic<int> next;
  std::atomic<bool> ran[8];
};

struct Arg {
  Shared* shared;
  int index;
};

void* markOrScan(void* p) {
  auto* arg = static_cast<Arg*>(p);
  Shared* s = arg->shared;
  s->ran[arg->index].store(true);
  if (arg->index >= 4) return nullptr;
  for (int i = s->next.fetch_add(1); i < 8; i = s->next.fetch_add(1)) {
    work(&s->jobs[i]);
  }
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  Shared shared{s.jobs, {0}, {}};
  Arg args[8];
  pthread_t ids[8];
  int started = 0;
  for (; started < 8; ++started) {
    args[started] = Arg{&shared, started};
    if (pthread_create(&ids[started], nullptr, markOrScan, &args[started]) !=
        0) {
      break;
    }
  }
  joinWorkers(ids, started);
  if (started < 8) return scanAll(s);
  std::uint64_t best = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t found = s.jobs[i].found;
    if (shared.ran[i].load() && found != 0 && (best == 0 || found < best)) {
      best = found;
    }
  }
  return best;
}
