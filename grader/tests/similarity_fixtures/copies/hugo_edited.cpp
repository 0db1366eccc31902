// clang-format off
// (a student's own layout, as handed in)
// Juan: buscar paralelo
#include <cstdint>
#include <pthread.h>
#include "buscar.h"

// Searches for the smallest mask whose selected values sum to zero, with eight threads on
// ascending ranges of 1..cota. worker reads its range from its own Info and leaves the result
// there; buscar reads it only after the join. If a thread can't be created, the started ones are
// joined and tramo covers all the masks on the calling thread.
struct Info {
  const std::int32_t *vec;     // los valores (solo lectura)
  std::int32_t largo;           // cuántos valores hay
  std::uint64_t primeraMascara;    // primera máscara del tramo
  std::uint64_t ultimaMascara;     // última máscara del tramo
  std::uint64_t resultado;         // la res del tramo, 0 si no hay
};

static std::int64_t sumar(const std::int32_t *vec, std::int32_t largo, std::uint64_t m) {
  std::int64_t s = 0;
  // Visits only the set bits, as x &= x - 1 clears the lowest one: 14, 12, 8, 0 for mask 14.
  // Ending at 0 also keeps __builtin_ctzll away from a zero argument, where it is undefined.
  for (std::uint64_t x = m; x; x &= x - 1) {
    int b = __builtin_ctzll(x);
    if (b < largo) s += vec[b];
  }
  return s;
}

static std::uint64_t tramo(const std::int32_t *vec, std::int32_t largo,
                                   std::uint64_t primera, std::uint64_t ultima) {
  std::uint64_t actual;
  // Turns away empty ranges, since the loop tests actual before comparing it with ultima.
  if (ultima < primera) {
    return 0;
  }
  actual = primera;
  while (true) {
    if (sumar(vec, largo, actual) == 0) {
      return actual;
    }
    // Comes before the increment so that an all-ones ultima ends the scan rather than wrapping to
    // 0.
    if (actual == ultima) {
      return 0;
    }
    actual = actual + 1;
  }
}

static void *worker(void *puntero) {
  Info *datos = static_cast<Info *>(puntero);
  datos->resultado = tramo(datos->vec, datos->largo,
                                   datos->primeraMascara, datos->ultimaMascara);
  return nullptr;
}

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  std::uint64_t cota;
  if (n > 63) {
    cota = 0xFFFFFFFFFFFFFFFFull;
  } else if (n < 1) {
    cota = 0;
  } else {
    cota = (static_cast<std::uint64_t>(1) << n) - 1;
  }

  const int largoDeHilos = 8;
  Info datos[largoDeHilos];
  pthread_t hilos[largoDeHilos];
  std::uint64_t porHilo = cota / largoDeHilos;
  std::uint64_t sobrante = cota % largoDeHilos;
  std::uint64_t siguiente = 1;
  int creados = 0;

  for (int j = 0; j < largoDeHilos; j = j + 1) {
    std::uint64_t tamano = porHilo;
    // With n = 2, cota = 3 gives porHilo 0 and sobrante 3: masks 1, 2 and 3 go to one thread each
    // and the other five ranges are 4..3, empty.
    if (static_cast<std::uint64_t>(j) < sobrante) {
      tamano = tamano + 1;
    }
    datos[j].vec = a;
    datos[j].largo = n;
    datos[j].primeraMascara = siguiente;
    datos[j].ultimaMascara = siguiente + tamano - 1;
    datos[j].resultado = 0;
    siguiente = siguiente + tamano;
    int error = pthread_create(&hilos[j], nullptr, worker, &datos[j]);
    if (error != 0) {
      break;
    }
    creados = creados + 1;
  }

  if (creados < largoDeHilos) {
    for (int j = 0; j < creados; j = j + 1) {
      pthread_join(hilos[j], nullptr);
    }
    return tramo(a, n, 1, cota);
  }

  std::uint64_t res = 0;
  for (int j = 0; j < largoDeHilos; j = j + 1) {
    pthread_join(hilos[j], nullptr);
    // Keeps the result of the lowest range that has one, whichever thread finished first.
    if (res == 0) {
      res = datos[j].resultado;
    }
  }
  return res;
}
