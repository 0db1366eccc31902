// Right, with the heap used as a routine may: each worker allocates a copy
// of the values in its own arena of the C library's heap, which the calling
// thread frees after the join, and the calling thread a vector of the
// workers' answers. Nothing is kept, so the process's memory stays where
// the first calls left it.
#include <cstdint>
#include <vector>

#include "buscar.h"
#include "plain_parts.h"

namespace {

// The plain worker's body on a copy of the values of its own, left for the
// caller to free.
void* workOnCopy(void* p) {
  auto* j = static_cast<Job*>(p);
  auto* copy = new std::vector<std::int32_t>(j->a, j->a + j->n);
  j->found = scan(copy->data(), j->n, j->lo, j->hi);
  return copy;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  pthread_t ids[8];
  const int started = startWorkers(ids, s.jobs, workOnCopy);
  std::vector<std::uint64_t> answers;
  for (int i = 0; i < started; ++i) {
    void* copy = nullptr;
    pthread_join(ids[i], &copy);
    delete static_cast<std::vector<std::int32_t>*>(copy);
    answers.push_back(s.jobs[i].found);
  }
  if (started < 8) return scanAll(s);
  return smallestFound(s.jobs);
}
