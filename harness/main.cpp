// The test driver: three built-in tests of buscar, each checked against the
// reference search. Writes its verdicts on standard output, its failure
// reports (but those of the third test) on standard error, and ends with
// status 0 when every test has passed, 1 at the first failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "buscar.h"
#include "data_sets.h"
#include "harness.h"

namespace {

constexpr std::int32_t kN1 = static_cast<std::int32_t>(std::size(kEjemplo));
constexpr std::int32_t kN2 = static_cast<std::int32_t>(std::size(kSinSolucion));
constexpr std::int32_t kN3 = static_cast<std::int32_t>(std::size(kConSolucion));

constexpr double kSpeedupMinimo = 1.5;

// Also the count announced by "Calculando en paralelo hasta 5 veces".
constexpr int kIntentosParalelos = 5;

// Also the count announced by "Calculando secuencialmente 2 veces".
constexpr int kCorridasSecuenciales = 2;

// Copies a data set into the test's own array.
template <std::size_t N>
void copiar(const std::int32_t (&desde)[N], std::int32_t (&hacia)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    hacia[i] = desde[i];
  }
}

void separador() {
  std::puts("\n--------------------------------------------------\n");
}

// Ends the run on a failed check. std::exit flushes what stdout still holds;
// no worker thread exists by then, as buscar joins all of them.
[[noreturn]] void fallar() {
  std::exit(1);  // NOLINT(concurrency-mt-unsafe): the main thread is alone
}

// Both times are converted before the division, so 0 ms gives an infinity or
// a NaN, never a trap.
double speedup(std::int32_t secuencial, std::int32_t paralelo) {
  return static_cast<double>(secuencial) / static_cast<double>(paralelo);
}

void imprimirParalelo(std::int32_t paralelo, double rapidez) {
  std::printf("buscar par tiempo= %d miliseg., speedup= %f\n",
              static_cast<int>(paralelo), rapidez);
}

void imprimirSecuencial(std::int32_t secuencial) {
  std::printf("Tiempo secuencial= %d milisegundos\n",
              static_cast<int>(secuencial));
}

// The example: buscar must return the reference mask. Returns only if it does.
void test1() {
  std::puts("Test 1: El ejemplo del enunciado");
  std::int32_t a[kN1];
  copiar(kEjemplo, a);
  const std::uint64_t referencia = buscarSeq(a, kN1);
  mostrar(a, referencia, kN1);
  const std::uint64_t paralela = buscar(a, kN1);
  if (paralela != referencia) {
    std::fprintf(stderr, "La solucion debio ser %lld, no %lld\n",
                 static_cast<long long>(referencia),
                 static_cast<long long>(paralela));
    fallar();
  }
  mostrar(a, paralela, kN1);
  std::puts("test 1 aprobado");
}

// Times kCorridasSecuenciales reference searches of data set 2, each of which
// must find nothing, and returns the time of the last one.
std::int32_t test2Secuencial(const std::int32_t a[]) {
  std::int32_t secuencial = 0;
  for (int corrida = 0; corrida < kCorridasSecuenciales; ++corrida) {
    resetTime();
    const std::uint64_t referencia = buscarSeq(a, kN2);
    if (referencia != 0) {
      mostrar(a, referencia, kN2);
      std::fprintf(stderr,
                   "Bug del profesor: la solucion debio ser %d, no %lld\n", 0,
                   static_cast<long long>(referencia));
      fallar();
    }
    secuencial = getTime();
    imprimirSecuencial(secuencial);
  }
  return secuencial;
}

// Data set 2 has no solution: every answer must be 0, and one of at most
// kIntentosParalelos timed runs of buscar must be kSpeedupMinimo times as fast
// as the reference search. Returns only if that holds.
void test2() {
  std::puts("Test 2: Uno ejemplo mas grande con n=26, sin solucion");
  std::int32_t a[kN2];
  copiar(kSinSolucion, a);
  std::puts("Calculando secuencialmente 2 veces");
  const std::int32_t secuencial = test2Secuencial(a);
  std::puts("Calculando en paralelo hasta 5 veces");
  int intentos = 0;
  for (;;) {
    resetTime();
    const std::uint64_t paralela = buscar(a, kN2);
    if (paralela != 0) {
      mostrar(a, paralela, kN2);
      std::fprintf(stderr, "La solucion debio ser %d, no %lld\n", 0,
                   static_cast<long long>(paralela));
      fallar();
    }
    const std::int32_t paralelo = getTime();
    const double rapidez = speedup(secuencial, paralelo);
    imprimirParalelo(paralelo, rapidez);
    // An ordered comparison: an infinity passes, a NaN does not.
    if (rapidez >= kSpeedupMinimo) {
      break;
    }
    ++intentos;
    if (intentos == kIntentosParalelos) {
      std::fprintf(stderr,
                   "Despues de %d intentos no obtuvo un speedup de %f\n",
                   intentos, kSpeedupMinimo);
      std::fputs("Revise la paralelizacion.\n", stderr);
      fallar();
    }
  }
  std::printf("test 1 aprobado: speedup >= %f\n", kSpeedupMinimo);
}

// Data set 3: buscar must return the reference mask; its time is shown, not
// judged, as its slow run is expected. Returns only if the masks agree.
void test3() {
  std::puts("Uno ejemplo muy grande con n=29, con solucion");
  std::int32_t a[kN3];
  copiar(kConSolucion, a);
  std::puts("Calculando secuencialmente 2 veces");
  std::uint64_t referencia = 0;
  std::int32_t secuencial = 0;
  for (int corrida = 0; corrida < kCorridasSecuenciales; ++corrida) {
    resetTime();
    referencia = buscarSeq(a, kN3);
    secuencial = getTime();
    mostrar(a, referencia, kN3);
    imprimirSecuencial(secuencial);
  }
  std::puts("Calculando en paralelo");
  resetTime();
  const std::uint64_t paralela = buscar(a, kN3);
  if (paralela != referencia) {
    std::puts("Solucion incorrecta:");
    mostrar(a, paralela, kN3);
    std::puts("Debio ser:");
    mostrar(a, referencia, kN3);
    fallar();
  }
  const std::int32_t paralelo = getTime();
  imprimirParalelo(paralelo, speedup(secuencial, paralelo));
  std::puts(
      "No se preocupe.  Es normal que la version paralela se demore\n"
      "mucho mas.  Pero piense por que.\n");
  std::puts("Felicitaciones: su tarea funciona");
}

}  // namespace

// Takes no input of any kind: the command line and the environment are not
// read, so every run is the same.
int main() {
  test1();
  separador();
  test2();
  separador();
  test3();
  return 0;
}
