// clang-format off
// (a student's own layout, as handed in)
// =====================================================================
//  Trabajo práctico: búsqueda paralela del primer subconjunto de suma 0
//  Autor: Hugo
// =====================================================================
#include <cstdint>
#include <pthread.h>
#include "buscar.h"

// ---------------------------------------------------------------------
// Datos que recibe cada hilo trabajador.
// ---------------------------------------------------------------------
struct DatosHilo {
  const std::int32_t *arreglo;     // los valores (solo lectura)
  std::int32_t cantidad;           // cuántos valores hay
  std::uint64_t primeraMascara;    // primera máscara del tramo
  // Inclusive; an empty range has its last mask one below its first, such as 4..3.
  std::uint64_t ultimaMascara;     // última máscara del tramo
  std::uint64_t resultado;         // la respuesta del tramo, 0 si no hay
};

// ---------------------------------------------------------------------
// Suma los valores elegidos por la máscara.
// ---------------------------------------------------------------------
static std::int64_t sumarElegidos(const std::int32_t *arreglo, std::int32_t cantidad,
                                  std::uint64_t mascara) {
  std::int64_t acumulado = 0;
  std::int32_t posicion;
  for (posicion = 0; posicion < cantidad; posicion = posicion + 1) {
    // Checked before the shift below, because shifting a 64-bit value by 64 is undefined. Elements
    // from index 64 on can't be selected.
    if (posicion == 64) {
      break;
    }
    std::uint64_t bit = (mascara >> posicion) & 1u;
    if (bit == 1u) {
      acumulado = acumulado + arreglo[posicion];
    }
  }
  return acumulado;
}

// ---------------------------------------------------------------------
// Busca en el tramo [primera, ultima] la primera máscara de suma cero.
// ---------------------------------------------------------------------
static std::uint64_t buscarEnTramo(const std::int32_t *arreglo, std::int32_t cantidad,
                                   std::uint64_t primera, std::uint64_t ultima) {
  std::uint64_t actual;
  // The loop tests a mask before it compares with ultima, so without this check an empty range
  // would be scanned past its end.
  if (ultima < primera) {
    return 0;
  }
  actual = primera;
  while (true) {
    if (sumarElegidos(arreglo, cantidad, actual) == 0) {
      return actual;
    }
    // Compared before adding 1: when ultima is the all-ones mask, the sum would wrap to 0 and the
    // loop would go on.
    if (actual == ultima) {
      return 0;
    }
    actual = actual + 1;
  }
}

// ---------------------------------------------------------------------
// Cuerpo de cada hilo.
// ---------------------------------------------------------------------
static void *cuerpoDelHilo(void *puntero) {
  DatosHilo *datos = static_cast<DatosHilo *>(puntero);
  // Each thread writes only its own record, and buscar reads it after the join, so no lock is
  // needed.
  datos->resultado = buscarEnTramo(datos->arreglo, datos->cantidad,
                                   datos->primeraMascara, datos->ultimaMascara);
  return nullptr;
}

// ---------------------------------------------------------------------
// La rutina pedida.
// ---------------------------------------------------------------------
std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  // The highest mask to test, with one bit set for each selectable value. For n = 5 it is 31; for
  // n < 1 it is 0, which leaves all eight ranges empty.
  std::uint64_t cota;
  if (n > 63) {
    // Handled apart because a shift by 64 is undefined.
    cota = 0xFFFFFFFFFFFFFFFFull;
  } else if (n < 1) {
    cota = 0;
  } else {
    cota = (static_cast<std::uint64_t>(1) << n) - 1;
  }

  const int cantidadDeHilos = 8;
  DatosHilo datos[cantidadDeHilos];
  pthread_t hilos[cantidadDeHilos];
  std::uint64_t porHilo = cota / cantidadDeHilos;
  std::uint64_t sobrante = cota % cantidadDeHilos;
  std::uint64_t siguiente = 1;
  int creados = 0;

  for (int indice = 0; indice < cantidadDeHilos; indice = indice + 1) {
    std::uint64_t tamano = porHilo;
    // The first sobrante ranges take one extra mask, so sizes differ by at most one. With cota =
    // 31, porHilo is 3 and sobrante 7: ranges 1..4, 5..8 and so on to 25..28, then 29..31.
    if (static_cast<std::uint64_t>(indice) < sobrante) {
      tamano = tamano + 1;
    }
    datos[indice].arreglo = a;
    datos[indice].cantidad = n;
    datos[indice].primeraMascara = siguiente;
    // For n = 64 the last range makes siguiente + tamano wrap to 0, and subtracting 1 gives the
    // all-ones mask, as intended.
    datos[indice].ultimaMascara = siguiente + tamano - 1;
    datos[indice].resultado = 0;
    siguiente = siguiente + tamano;
    // The record must be complete by now, since the new thread may read it at once.
    int error = pthread_create(&hilos[indice], nullptr, cuerpoDelHilo, &datos[indice]);
    if (error != 0) {
      break;
    }
    creados = creados + 1;
  }

  // Only the first creados handles are valid. Those threads still write into datos, so they must
  // finish before this function returns.
  if (creados < cantidadDeHilos) {
    for (int indice = 0; indice < creados; indice = indice + 1) {
      pthread_join(hilos[indice], nullptr);
    }
    // Starts again from mask 1 on the calling thread, so the answer is the same as with eight
    // threads.
    return buscarEnTramo(a, n, 1, cota);
  }

  std::uint64_t respuesta = 0;
  for (int indice = 0; indice < cantidadDeHilos; indice = indice + 1) {
    pthread_join(hilos[indice], nullptr);
    // Ranges ascend with indice, so the first non-zero result is the smallest mask. The loop still
    // goes on, to join the remaining threads.
    if (respuesta == 0) {
      respuesta = datos[indice].resultado;
    }
  }
  return respuesta;
}
