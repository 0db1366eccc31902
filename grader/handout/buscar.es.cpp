// Su rutina: escriba buscar aquí. Este archivo compila tal como está, y la
// revisión falla con él: no crea ningún thread y siempre responde 0.
//
// Lo que buscar debe hacer (search/buscar.h la declara; no cambie ese archivo):
//
// - Devolver la máscara del menor subconjunto no vacío de a[0..n-1] cuya suma
//   es 0, o 0 cuando no lo hay. El bit k de la máscara elige a[k]; las
//   máscaras se comparan como números sin signo, así que la respuesta es la
//   que encuentra primero un recorrido de 1, 2, 3, ... 2^n - 1. Sume en 64
//   bits: una suma de valores de 32 bits puede no caber en 32.
// - Cortar los candidatos 1 .. 2^n - 1 en ocho rangos consecutivos que juntos
//   contienen cada candidato una vez, y recorrer cada rango en un thread POSIX
//   propio, creado con pthread_create.
// - Crear los ocho threads antes del primer pthread_join, en cada llamada,
//   aun cuando n <= 0 o n es tan chico que algunos rangos quedan vacíos; hacer
//   pthread_join de cada uno una vez antes de que buscar retorne. Ningún
//   thread puede seguir vivo después de la llamada.
// - Un n negativo se toma como 0 (la respuesta es 0). Sobre 64 solo se pueden
//   elegir los primeros 64 valores, porque una máscara tiene 64 bits.
// - Cuando pthread_create falla, no crear más threads ni reintentar: hacer
//   pthread_join de los que ya corren y luego recorrer todos los candidatos
//   en el thread que llamó, para que la respuesta sea la misma.
// - Solo leer a, y solo a[0] .. a[n - 1]. No escribir nada, en ninguna salida.
// - Guardar sus registros en el marco de buscar (sin globales, nada guardado
//   entre llamadas); liberar lo que reserve.
//
// Revísela con:  cmake --workflow --preset check
#include "buscar.h"

#include <pthread.h>

#include <cstdint>

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  static_cast<void>(a);
  static_cast<void>(n);
  return 0;
}
