// One call of buscar as the contract makes it: on a read-only copy of the
// values, under the time limit, with the thread seam set up afresh; threads
// that the routine left unjoined are joined afterwards, so that the next call
// starts clean.
#ifndef TESTS_GUARDED_CALL_H
#define TESTS_GUARDED_CALL_H

#include <cstdint>
#include <string>
#include <vector>

#include "thread_seam.h"

struct GuardedCall {
  std::uint64_t answer;  // what buscar returned
  double ms;             // wall-clock time of the call alone
  seam::Log log;         // what it did with threads, before any clean-up
};

// caseName names the call in the reports of a fault or a hang; seconds is
// its time limit.
GuardedCall guardedCall(const std::vector<std::int32_t>& values,
                        const std::string& caseName,
                        const seam::Options& options, unsigned seconds);

#endif
