// Test-only: a link seam around pthread_create and pthread_join (ld --wrap)
// that keeps, for the tests of this project's own buscar, each worker's
// record as it was handed over and as the join left it, the order of the
// joins, and makes a chosen start fail. buscar's workers are started and
// joined by the calling thread alone, so the seam needs no lock.
#ifndef TESTS_RECORD_SEAM_H
#define TESTS_RECORD_SEAM_H

#include <pthread.h>

#include <cstdint>

#include "buscar_args.h"

namespace recordseam {

constexpr int kMaxStarts = 64;

// One start that buscar asked for.
struct Start {
  const void* arg;       // the argument handed to the worker
  bool started;          // false when the start failed
  pthread_t handle;      // valid only when started
  int joins;             // joins that named this thread
  BuscarArgs atStart;    // *arg when the start was asked for
  BuscarArgs afterJoin;  // *arg right after the join
};

struct Log {
  int starts;      // pthread_create calls seen; the first kMaxStarts kept
  int joins;       // joins of a started, unjoined thread
  int strayJoins;  // joins of a thread never started, or already joined
  int order[kMaxStarts];  // start index of each join, in join order
  Start start[kMaxStarts];
};

// Forgets what was seen; from now on start failAt (0-based; -1: none)
// fails with EAGAIN.
void reset(int failAt = -1);

// What buscar did since the last reset.
const Log& log();

}  // namespace recordseam

#endif
