// Test-only seams for the driver program (driver_fake): the real main, the
// real harness and the real search, linked with
//   -Wl,--wrap=_Z6buscarPKii,--wrap=_Z9buscarSeqPKii,--wrap=gettimeofday
// so that a test can script what each search answers and what each timed
// interval lasts, and so that this program checks, as it runs, that every
// interval holds exactly one search and no output.
//
// The script comes from the environment (the driver itself reads none):
//   FAKE_BUSCAR_<n>, FAKE_BUSCARSEQ_<n>  comma-separated masks, one per call
//                                        of that search with that n; a
//                                        missing or empty entry is the right
//                                        answer
//   FAKE_CLOCK                           comma-separated milliseconds, one
//                                        per timed interval, in order
// The right answer is the real search for n = 5; for the large data sets it
// is their known answer (0 for n = 26, 7 for n = 29), so that a scenario runs
// in milliseconds rather than seconds.
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" std::uint64_t realBuscar(
    const std::int32_t a[], std::int32_t n) __asm__("__real__Z6buscarPKii");
extern "C" std::uint64_t wrapBuscar(
    const std::int32_t a[], std::int32_t n) __asm__("__wrap__Z6buscarPKii");
extern "C" std::uint64_t realBuscarSeq(
    const std::int32_t a[], std::int32_t n) __asm__("__real__Z9buscarSeqPKii");
extern "C" std::uint64_t wrapBuscarSeq(
    const std::int32_t a[], std::int32_t n) __asm__("__wrap__Z9buscarSeqPKii");
extern "C" int wrapGettimeofday(timeval* tv,
                                void* tz) __asm__("__wrap_gettimeofday");

namespace {

// Ends the run on a broken rule, keeping what the driver wrote so far.
[[noreturn]] void broken(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "driver_fake: %s\n", what);
  std::abort();
}

// The entry number `index` of the comma-separated list in variable `name`;
// false when the list is absent, too short, or the entry empty.
bool entry(const std::string& name, int index, std::string* value) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  const char* list = std::getenv(name.c_str());
  if (list == nullptr) {
    return false;
  }
  const char* p = list;
  for (int i = 0; i < index; ++i) {
    p = std::strchr(p, ',');
    if (p == nullptr) {
      return false;
    }
    ++p;
  }
  *value = std::string(p, std::strcspn(p, ","));
  return !value->empty();
}

// What the clock has seen: its calls alternate between the start of an
// interval (resetTime) and its end (getTime).
int clockCalls = 0;
int searchesInInterval = 0;
long outAtStart = -1;
long errAtStart = -1;

bool inInterval() { return clockCalls % 2 == 1; }

// Every search of the timed tests lies inside an interval, alone; the first
// test's search lies before the clock is ever used.
void checkSearch(std::int32_t n) {
  if (n == 5 ? clockCalls != 0 : !inInterval()) {
    broken("a search outside its timed interval");
  }
  if (n != 5 && ++searchesInInterval != 1) {
    broken("two searches in one timed interval");
  }
}

std::uint64_t scripted(const char* search, std::int32_t n, int* calls,
                       std::uint64_t (*real)(const std::int32_t[],
                                             std::int32_t),
                       const std::int32_t a[]) {
  std::string value;
  const int call = (*calls)++;
  if (entry(std::string(search) + "_" + std::to_string(n), call, &value)) {
    return std::strtoull(value.c_str(), nullptr, 10);
  }
  if (n == 26) {
    return 0;
  }
  if (n == 29) {
    return 7;
  }
  return real(a, n);
}

int buscarCalls[65];
int buscarSeqCalls[65];

int& counter(int calls[], std::int32_t n) {
  if (n < 0 || n > 64) {
    broken("a search with n outside 0..64");
  }
  return calls[n];
}

// Milliseconds since the epoch at which interval i starts; whole seconds plus
// 250 ms, well past 2^32 ms, as a real clock would read.
constexpr long long kBaseMs = 1766371292250LL;

void setMs(timeval* tv, long long ms) {
  const long long sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  tv->tv_sec = static_cast<time_t>(sec);
  tv->tv_usec = static_cast<suseconds_t>((ms - sec * 1000) * 1000 + 400);
}

}  // namespace

extern "C" std::uint64_t wrapBuscar(const std::int32_t a[], std::int32_t n) {
  checkSearch(n);
  return scripted("FAKE_BUSCAR", n, &counter(buscarCalls, n), realBuscar, a);
}

extern "C" std::uint64_t wrapBuscarSeq(const std::int32_t a[], std::int32_t n) {
  checkSearch(n);
  return scripted("FAKE_BUSCARSEQ", n, &counter(buscarSeqCalls, n),
                  realBuscarSeq, a);
}

extern "C" int wrapGettimeofday(timeval* tv, void* tz) {
  if (tz != nullptr) {
    broken("gettimeofday asked for a time zone");
  }
  const int interval = clockCalls / 2;
  const long long start = kBaseMs + 1000LL * interval;
  if (!inInterval()) {
    searchesInInterval = 0;
    outAtStart = std::ftell(stdout);
    errAtStart = std::ftell(stderr);
    setMs(tv, start);
  } else {
    std::string value;
    if (!entry("FAKE_CLOCK", interval, &value)) {
      broken("more timed intervals than FAKE_CLOCK scripts");
    }
    if (searchesInInterval != 1) {
      broken("a timed interval without its search");
    }
    // ftell counts buffered bytes too; it fails (-1) on a pipe, where the
    // check is skipped.
    if (std::ftell(stdout) != outAtStart || std::ftell(stderr) != errAtStart) {
      broken("output inside a timed interval");
    }
    setMs(tv, start + std::strtoll(value.c_str(), nullptr, 10));
  }
  ++clockCalls;
  return 0;
}
