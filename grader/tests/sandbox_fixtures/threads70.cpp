// What the judge's runner does legitimately: 70 threads at once, sharing a
// counter under a mutex. Prints "70 threads, N" and exits 0; sanitizer builds
// must find nothing.
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

int main() {
  constexpr int kThreads = 70;
  std::mutex lock;
  long sum = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        std::lock_guard<std::mutex> hold(lock);
        sum += t;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::printf("%d threads, %ld\n", kThreads, sum);
  return sum == 1000L * kThreads * (kThreads - 1) / 2 ? 0 : 1;
}
