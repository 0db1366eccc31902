// The worker record of this project's own buscar. Internal to search/: only
// buscar.cpp and the tests of its exact split include it. A routine of one's
// own keeps a record of its own, of any layout.
#ifndef SEARCH_BUSCAR_ARGS_H
#define SEARCH_BUSCAR_ARGS_H

#include <cstdint>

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

#endif
