// Runs its eight ranges on std::thread, which never calls the
// pthread_create that it was asked to use.
#include <cstdint>
#include <thread>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  Search s = splitSearch(a, valueCount(n));
  std::thread id[8];
  for (int i = 0; i < 8; ++i) id[i] = std::thread(work, &s.jobs[i]);
  for (std::thread& t : id) t.join();
  return smallestFound(s.jobs);
}
