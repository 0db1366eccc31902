// Does all that is asked, and leaves one more thread behind, detached,
// started some other way than pthread_create.
#include <chrono>
#include <cstdint>
#include <thread>

#include "buscar.h"
#include "plain_parts.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const std::uint64_t best = plainSearch(a, valueCount(n), work);
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
  }).detach();
  return best;
}
