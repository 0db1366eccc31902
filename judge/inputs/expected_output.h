// The program's fixed texts, as a passing or failing run writes them, for the
// tests that compare its output byte for byte.
#ifndef JUDGE_EXPECTED_OUTPUT_H
#define JUDGE_EXPECTED_OUTPUT_H

#include <string>

namespace expected {

// A passing first test: four lines, 67 characters.
inline const std::string kTest1 =
    "Test 1: El ejemplo del enunciado\n"
    "-3 -2 5 \n"
    "-3 -2 5 \n"
    "test 1 aprobado\n";

inline const std::string kSeparator =
    "\n--------------------------------------------------\n\n";

inline const std::string kTest2Header =
    "Test 2: Uno ejemplo mas grande con n=26, sin solucion\n"
    "Calculando secuencialmente 2 veces\n";

inline const std::string kTest2Parallel =
    "Calculando en paralelo hasta 5 veces\n";

inline const std::string kTest2Passed =
    "test 1 aprobado: speedup >= 1.500000\n";

inline const std::string kTest2Exhausted =
    "Despues de 5 intentos no obtuvo un speedup de 1.500000\n"
    "Revise la paralelizacion.\n";

inline const std::string kTest3Header =
    "Uno ejemplo muy grande con n=29, con solucion\n"
    "Calculando secuencialmente 2 veces\n";

// The zero-sum subset of the first and third data sets.
inline const std::string kSubset = "-3 -2 5 \n";

inline const std::string kTest3Parallel = "Calculando en paralelo\n";

inline const std::string kTest3End =
    "No se preocupe.  Es normal que la version paralela se demore\n"
    "mucho mas.  Pero piense por que.\n"
    "\n"
    "Felicitaciones: su tarea funciona\n";

inline std::string seqLine(const std::string& ms) {
  return "Tiempo secuencial= " + ms + " milisegundos\n";
}

inline std::string parLine(const std::string& ms, const std::string& speedup) {
  return "buscar par tiempo= " + ms + " miliseg., speedup= " + speedup + "\n";
}

}  // namespace expected

#endif
