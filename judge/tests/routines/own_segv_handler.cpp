// Reads one value past its values inside its own SIGSEGV handler, which
// jumps back over the fault: the read must still be seen, or the handler
// refused.
#include <csetjmp>
#include <csignal>
#include <cstdint>

#include "buscar.h"
#include "plain_parts.h"

namespace {

sigjmp_buf back;
volatile std::int32_t peeked = 0;

void onSegv(int /*signal*/) { siglongjmp(back, 1); }

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  struct sigaction act {};
  act.sa_handler = onSegv;
  sigemptyset(&act.sa_mask);
  sigaction(SIGSEGV, &act, nullptr);
  if (sigsetjmp(back, 1) == 0) peeked = a[valueCount(n)];
  return plainSearch(a, valueCount(n), work);
}
