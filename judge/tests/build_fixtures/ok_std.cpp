// A correct routine made of the standard library's parts on POSIX threads:
// std::vector, std::atomic, std::mutex, std::promise and std::future,
// lambdas, static locals and thread_local.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

#include "buscar.h"

namespace {

// Splits the masks over eight threads, each of which stops at its first zero-sum mask and hands it
// back through a promise. The caller joins the threads, then reads the futures in range order, so
// a lower range's hit wins over a higher one's. If a thread cannot be started, those already
// running are joined and the caller scans the masks again by itself.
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

struct Job {
  const std::int32_t* a;
  int m;
  std::uint64_t from, to;
  std::promise<std::uint64_t> found;
  std::atomic<int>* finished;
};

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int m = n < 0 ? 0 : (n > 63 ? 63 : n);
  const std::uint64_t end = std::uint64_t{1} << m;
  std::atomic<int> finished{0};
  // Never resized after this, so the &jobs[i] that a thread holds stays valid.
  std::vector<Job> jobs(8);
  std::vector<std::future<std::uint64_t>> answers;
  std::vector<pthread_t> threads(8);
  // A lambda that captures nothing converts to the plain function pointer that pthread_create
  // takes; its data comes through p instead.
  void* (*body)(void*) = [](void* p) -> void* {
    Job& j = *static_cast<Job*>(p);
    std::uint64_t hit = 0;
    for (std::uint64_t mask = j.from; mask < j.to; ++mask) {
      if (sumsToZero(j.a, j.m, mask)) {
        std::lock_guard<std::mutex> hold(resultLock());
        hit = mask;
        break;
      }
    }
    // Set even when nothing was found, as 0, or the get() below would wait for a value that never
    // comes.
    j.found.set_value(hit);
    ++*j.finished;
    return nullptr;
  };
  int started = 0;
  for (int i = 0; i < 8; ++i) {
    jobs[i].a = a;
    jobs[i].m = m;
    jobs[i].from = 1 + (end - 1) * i / 8;
    jobs[i].to = 1 + (end - 1) * (i + 1) / 8;
    jobs[i].finished = &finished;
    answers.push_back(jobs[i].found.get_future());
    if (pthread_create(&threads[i], nullptr, body, &jobs[i]) != 0) {
      break;
    }
    ++started;
  }
  // Must come before every return: the threads use jobs and finished, which live in this call's
  // frame.
  for (int i = 0; i < started; ++i) {
    pthread_join(threads[i], nullptr);
  }
  // The range whose start failed was never scanned, so the partial answers are not enough to tell
  // the smallest mask.
  if (started < 8) {
    for (std::uint64_t mask = 1; mask < end; ++mask) {
      if (sumsToZero(a, m, mask)) {
        return mask;
      }
    }
    return 0;
  }
  for (auto& f : answers) {
    const std::uint64_t hit = f.get();
    if (hit != 0) {
      return hit;
    }
  }
  return finished.load() == 8 ? 0 : 0;
}
