// A correct routine made of the standard library's parts: std::vector,
// std::thread, std::atomic, std::mutex, std::async and std::future, lambdas,
// static locals and thread_local.
#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "buscar.h"

namespace {

thread_local int scansByThisThread = 0;

std::mutex& resultLock() {
  static std::mutex lock;
  return lock;
}

bool sumsToZero(const std::int32_t* a, int n, std::uint64_t mask) {
  ++scansByThisThread;
  long long sum = 0;
  for (int k = 0; k < n; ++k) {
    if ((mask >> k) & 1u) {
      sum += a[k];
    }
  }
  return sum == 0;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  const std::uint64_t end = std::uint64_t{1} << m;
  std::vector<std::uint64_t> found(8, 0);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 7; ++i) {
    threads.emplace_back([&, i] {
      for (std::uint64_t mask = 1 + (end - 1) * i / 8;
           mask < 1 + (end - 1) * (i + 1) / 8; ++mask) {
        if (sumsToZero(a, m, mask)) {
          std::lock_guard<std::mutex> hold(resultLock());
          found[i] = mask;
          break;
        }
      }
      ++finished;
    });
  }
  auto last = std::async(std::launch::async, [&] {
    for (std::uint64_t mask = 1 + (end - 1) * 7 / 8; mask < end; ++mask) {
      if (sumsToZero(a, m, mask)) {
        return mask;
      }
    }
    return std::uint64_t{0};
  });
  found[7] = last.get();
  for (auto& t : threads) {
    t.join();
  }
  for (std::uint64_t f : found) {
    if (f != 0) {
      return f;
    }
  }
  return finished.load() == 7 ? 0 : 0;
}
