// clang-format off
// (a student's own layout, as handed in)
/* Bruno Díaz -- tarea 2: búsqueda paralela de subconjuntos de suma cero */
#include <pthread.h>
#include <cstdint>
#include "buscar.h"

// Finds the smallest non-zero bitmask whose selected values sum to zero, or 0 when there is none.
// buscar cuts the masks 1..tope into eight ascending, contiguous ranges; each thread scans its own
// Trozo and writes only that one's hallado, so no lock is needed. Taking the results in range
// order after the joins makes the first non-zero one the smallest mask overall.
#define HILOS 8

typedef unsigned long long u64;

typedef struct {
    const int *valores;
    int cuantos;
    u64 desde, hasta;
    u64 hallado;
} Trozo;

static long long suma_de(const int *v, int n, u64 mascara)
{
    long long total = 0;
    int bit = 0;
    // The limit of 64 keeps the shift defined; a 64-bit one can't be shifted by 64 or more.
    while (bit < n && bit < 64) {
        if (mascara & (1ULL << bit))
            total += v[bit];
        bit++;
    }
    return total;
}

static u64 primera_en(const int *v, int n, u64 desde, u64 hasta)
{
    u64 m = desde;
    while (m >= desde && m <= hasta && m != 0) {
        if (suma_de(v, n, m) == 0)
            return m;
        // Leaves before the increment: with hasta all ones, ++m would wrap to 0.
        if (m == hasta)
            break;
        ++m;
    }
    return 0;
}

static void *trabajar(void *arg)
{
    Trozo *t = (Trozo *) arg;
    t->hallado = primera_en(t->valores, t->cuantos, t->desde, t->hasta);
    return 0;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n)
{
    u64 tope;
    if (n <= 0)
        tope = 0;
    else if (n >= 64)
        tope = ~0ULL;
    else
        tope = (1ULL << n) - 1;

    Trozo trozos[HILOS];
    pthread_t hilos[HILOS];
    u64 base = tope / HILOS, sobra = tope % HILOS, comienzo = 1;
    int lanzados;

    for (lanzados = 0; lanzados < HILOS; lanzados++) {
        // For n = 5, tope = 31 gives base 3 and sobra 7: seven ranges of four masks, then 29..31.
        u64 largo = base + ((u64) lanzados < sobra);
        trozos[lanzados].valores = a;
        trozos[lanzados].cuantos = n;
        trozos[lanzados].desde = comienzo;
        trozos[lanzados].hasta = comienzo + largo - 1;
        trozos[lanzados].hallado = 0;
        comienzo = comienzo + largo;
        if (pthread_create(&hilos[lanzados], 0, trabajar, &trozos[lanzados]))
            break;
    }

    // The threads already started write into this frame's trozos, so they are joined before the
    // whole range is scanned here.
    if (lanzados != HILOS) {
        int j;
        for (j = 0; j < lanzados; j++)
            pthread_join(hilos[j], 0);
        return primera_en(a, n, 1, tope);
    }

    u64 respuesta = 0;
    int j = 0;
    while (j < HILOS) {
        pthread_join(hilos[j], 0);
        if (!respuesta)
            respuesta = trozos[j].hallado;
        j++;
    }
    return respuesta;
}
