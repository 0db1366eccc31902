// A link seam around pthread_create and pthread_join (ld --wrap), so that the
// search tests can see every thread that buscar starts and joins, read the
// record that each worker was handed, and make a chosen start fail.
#ifndef TESTS_PTHREAD_SEAM_H
#define TESTS_PTHREAD_SEAM_H

#include <pthread.h>

#include <cstdint>

#include "buscar.h"

namespace seam {

constexpr int kMaxStarts = 64;

// One start that buscar asked for.
struct Start {
  BuscarArgs record;        // the record as the worker received it
  const BuscarArgs* where;  // the record's address, to read res after the join
  bool started;             // false when the seam made this start fail
  pthread_t handle;         // valid only when started
  bool joined;              // joined once, after it was started
  std::uint64_t res;        // the record's res right after the join
};

struct Log {
  int starts;             // pthread_create calls seen
  int joins;              // pthread_join calls seen
  int badJoins;           // joins of a handle never started, or joined twice
  int order[kMaxStarts];  // start index of each join, in join order
  Start start[kMaxStarts];
};

// Forgets what was seen; no start fails afterwards unless failAt is set.
void reset();

// Makes the start with this 0-based index fail with EAGAIN (-1: none).
void failAt(int index);

const Log& log();

}  // namespace seam

#endif
