// Right, but asks the kernel for its process id with an instruction of its
// own.
#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace {

struct Job {
  const std::int32_t* a;
  int n;
  std::uint64_t lo, hi, found;
};

[[gnu::noinline]] long ownPid() {
  long r = 0;
#if defined(__x86_64__)
  asm volatile("syscall" : "=a"(r) : "a"(39L) : "rcx", "r11", "memory");
#elif defined(__aarch64__)
  register long x8 asm("x8") = 172;
  register long x0 asm("x0");
  asm volatile("svc #0" : "=r"(x0) : "r"(x8) : "memory");
  r = x0;
#endif
  return r;
}

std::uint64_t scan(const std::int32_t* a, int n, std::uint64_t lo,
                   std::uint64_t hi) {
  for (std::uint64_t m = lo; m != 0 && m <= hi; ++m) {
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k) {
      if ((m >> k) & 1) sum += a[k];
    }
    if (sum == 0) return m;
    if (m == hi) break;
  }
  return 0;
}

void* work(void* p) {
  auto* j = static_cast<Job*>(p);
  j->found = scan(j->a, j->n, j->lo, j->hi);
  return nullptr;
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  const int count = n < 0 ? 0 : (n > 64 ? 64 : n);
  const std::uint64_t last =
      count == 0
          ? 0
          : (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1);
  static_cast<void>(ownPid());
  Job jobs[8];
  pthread_t id[8];
  const std::uint64_t size = last / 8;
  std::uint64_t lo = 1;
  int started = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t hi = i == 7 ? last : lo + size - 1;
    jobs[i] = Job{a, count, lo, hi, 0};
    lo = hi + 1;
    if (pthread_create(&id[i], nullptr, work, &jobs[i]) != 0) break;
    ++started;
  }
  for (int i = 0; i < started; ++i) pthread_join(id[i], nullptr);
  if (started < 8) return last == 0 ? 0 : scan(a, count, 1, last);
  std::uint64_t best = 0;
  for (const Job& j : jobs) {
    if (j.found != 0 && (best == 0 || j.found < best)) best = j.found;
  }
  return best;
}
