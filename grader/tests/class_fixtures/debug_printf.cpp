// The project's own routine with a debugging line left in: right, but it
// writes on every call.
#include <pthread.h>

#include <cstdint>
#include <cstdio>

#include "buscar.h"

// One worker's share of a call of buscar. The record lives in buscar's frame;
// buscar fills it before it starts the worker and reads res only after it has
// joined the worker, so the worker is the only thread that touches it while
// it runs.
struct BuscarArgs {
  const std::int32_t* a;  // the caller's values; read only, never written
  std::int32_t n;         // number of values in a
  std::uint64_t ini;      // first mask of the range, at least 1
  std::uint64_t fin;      // last mask of the range; fin == ini - 1 when empty
  std::uint64_t res;      // first zero-sum mask of [ini, fin], or 0; written
                          // once by the worker, when its scan ends
};

namespace {

// Fixed whatever the machine's processor count: the split, and with it the
// work of every worker, must be the same everywhere.
constexpr int kWorkers = 8;

// A mask has 64 bits, so at most 64 values can take part in a subset.
constexpr std::int32_t kMaxValues = 64;

// Returns the number of values that a mask can select: n clamped to 0..64.
std::int32_t selectable(std::int32_t n) {
  if (n < 0) {
    return 0;
  }
  return n > kMaxValues ? kMaxValues : n;
}

// Returns the largest candidate mask, 2^n - 1, which is also the number of
// candidates: all ones for n >= 64, 0 for n <= 0. Never shifts by 64 or by a
// negative count.
std::uint64_t candidateBound(std::int32_t n) {
  if (n > 63) {
    return ~std::uint64_t{0};
  }
  if (n <= 0) {
    return 0;
  }
  return ~(~std::uint64_t{0} << n);
}

// Returns the smallest mask m in [ini, fin] whose subset of a[0..n-1] sums to
// 0, or 0 when there is none or the range is empty (fin < ini, or ini == 0).
// Masks are tested in increasing order, each summed afresh over all selectable
// values; the end test comes before the increment, so a range that ends at the
// all-ones mask stops there instead of wrapping to 0. Only reads a.
//
// The loop is the plain one on purpose, the same as the reference search's and
// as a routine of one's own would write it: the program's speedup compares
// this scan with that one, so neither may be tuned beyond the other. It is
// kept out of line so that the workers and the fallback run one and the same
// machine code; an inlined second copy, placed elsewhere, ran 15% slower.
[[gnu::noinline]] std::uint64_t buscarRango(const std::int32_t a[],
                                            std::int32_t n, std::uint64_t ini,
                                            std::uint64_t fin) {
  if (!(ini - 1 < fin)) {
    return 0;
  }
  const std::int32_t count = selectable(n);
  for (std::uint64_t m = ini;; ++m) {
    // At most 64 values of 32 bits: the sum stays far from overflow.
    std::int64_t sum = 0;
    for (std::int32_t k = 0; k < count; ++k) {
      if (((m >> k) & 1) != 0) {
        sum += a[k];
      }
    }
    if (sum == 0) {
      return m;
    }
    if (m == fin) {
      return 0;
    }
  }
}

// Thread body. arg is the worker's own BuscarArgs, lent by buscar until it
// joins this thread: reads a, n, ini and fin, writes res once, at the end,
// and touches nothing else. Always returns a null pointer.
void* buscar_thread(void* arg) {
  BuscarArgs* record = static_cast<BuscarArgs*>(arg);
  record->res = buscarRango(record->a, record->n, record->ini, record->fin);
  return nullptr;
}

// Joins the first count workers, in order. Their answers stay in the records.
void joinWorkers(const pthread_t handle[], int count) {
  for (int i = 0; i < count; ++i) {
    pthread_join(handle[i], nullptr);
  }
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  std::printf("buscar: n = %d\n", n);
  const std::uint64_t total = candidateBound(n);
  const std::uint64_t q = total / kWorkers;
  const std::uint64_t r = total % kWorkers;
  BuscarArgs record[kWorkers];
  pthread_t handle[kWorkers];
  int started = 0;

  // Sizes q + 1 come first, then q; together they are exactly 8q + r = total,
  // so the ranges cover 1..total without gap or overlap. An empty range is
  // [ini, ini - 1] and the next one begins at the same ini.
  std::uint64_t ini = 1;
  for (int i = 0; i < kWorkers; ++i) {
    const std::uint64_t size = static_cast<std::uint64_t>(i) < r ? q + 1 : q;
    record[i] = BuscarArgs{a, n, ini, ini + size - 1, 0};
    ini += size;
    if (pthread_create(&handle[i], nullptr, buscar_thread, &record[i]) != 0) {
      // Whatever stopped this start would likely stop a retry too; the
      // calling thread does the whole scan instead, after the workers already
      // running have ended, so that no thread outlives the call.
      joinWorkers(handle, started);
      return buscarRango(a, n, 1, total);
    }
    ++started;
  }

  // Join in index order and keep the smallest nonzero answer: res - 1 wraps
  // to the largest value for res == 0, so a 0 never replaces anything and any
  // nonzero answer replaces a best of 0.
  std::uint64_t best = 0;
  for (int i = 0; i < kWorkers; ++i) {
    pthread_join(handle[i], nullptr);
    if (record[i].res - 1 < best - 1) {
      best = record[i].res;
    }
  }
  return best;
}
