// A worker as threads run it: it reads its share from its record through a
// pointer and writes its answer there, inside the loop, when it finds one.
#include "layout_pad.h"
#include "layout_scan.h"

namespace {

// One worker's share, as a routine keeps it for pthread_create.
struct Record {
  const std::int32_t* a;
  std::int32_t n;
  std::uint64_t ini;
  std::uint64_t fin;
  std::uint64_t res;
};

// Scans the record's range and leaves the first zero-sum mask, or 0, in its
// res. Kept out of line, as a thread's body is.
[[gnu::noinline]] void worker(Record* record) {
  record->res = 0;
  for (std::uint64_t m = record->ini;; ++m) {
    std::int64_t sum = 0;
    for (std::int32_t k = 0; k < record->n; ++k) {
      if (((m >> k) & 1) != 0) {
        sum += record->a[k];
      }
    }
    if (sum == 0) {
      record->res = m;
      return;
    }
    if (m == record->fin) {
      return;
    }
  }
}

}  // namespace

std::uint64_t layoutScan(const std::int32_t a[], std::int32_t n,
                         std::uint64_t ini, std::uint64_t fin) {
  Record record{a, n, ini, fin, 0};
  worker(&record);
  return record.res;
}
