// clang-format off
// (a student's own layout, as handed in)
// Federico -- buscar con ocho hilos. Precalcula los límites de los ocho
// tramos en un arreglo y cada hilo recibe su índice.
#include "buscar.h"
#include <pthread.h>
#include <algorithm>
#include <cstdint>

// Looks for the smallest mask whose selected values sum to zero, using eight threads, and returns
// 0 if there is none. The threads share one Param, which is complete before the first starts and
// isn't changed afterwards; each writes only to its own Slot. buscar joins them before it reads a
// Slot or falls back to a single scan, as both structures live on its stack.
static const int NT = 8;

struct Param {
    const std::int32_t* arr;
    int len;
    // Entry i is the last mask before range i, and entry i + 1 the last one in it. For n = 4 they
    // are 0, 2, 4, 6, 8, 10, 12, 14, 15.
    unsigned long long bounds[NT + 1];
};

struct Slot {
    const Param* p;
    int idx;
    unsigned long long found;
};

static unsigned long long search_between(const std::int32_t* arr, int len, unsigned long long from,
                                         unsigned long long to) {
    unsigned long long m = from;
    while (m <= to && m != 0) {
        long long s = 0;
        int lim = std::min(len, 64);
        for (int k = 0; k < lim; ++k) s += (m >> k & 1ULL) ? (long long)arr[k] : 0LL;
        if (s == 0) return m;
        // Ends the scan before the increment, which would wrap m to 0 when to is all ones.
        if (m == to) break;
        m = m + 1;
    }
    return 0;
}

static void* slot_main(void* v) {
    Slot* s = (Slot*)v;
    const Param* p = s->p;
    // The + 1 keeps neighbouring ranges from overlapping and skips mask 0, the empty subset; equal
    // bounds give from > to, an empty range.
    s->found = search_between(p->arr, p->len, p->bounds[s->idx] + 1, p->bounds[s->idx + 1]);
    return nullptr;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
    if (n <= 0) return 0;
    unsigned long long top = n >= 64 ? ~0ULL : (1ULL << n) - 1ULL;
    Param p;
    p.arr = a;
    p.len = n;
    p.bounds[0] = 0;
    for (int i = 0; i < NT; ++i)
        p.bounds[i + 1] = p.bounds[i] + top / NT + ((unsigned long long)i < top % NT ? 1 : 0);
    Slot slots[NT];
    pthread_t handles[NT];
    int made = 0;
    for (; made < NT; ++made) {
        slots[made].p = &p;
        slots[made].idx = made;
        slots[made].found = 0;
        if (pthread_create(handles + made, nullptr, slot_main, slots + made)) break;
    }
    unsigned long long ans = 0;
    for (int i = 0; i < made; ++i) pthread_join(handles[i], nullptr);
    if (made < NT) return search_between(a, n, 1, top);
    for (int i = 0; i < NT && ans == 0; ++i) ans = slots[i].found;
    return ans;
}
