// clang-format off
// (a student's own layout, as handed in)
// Elena Ruiz. Each worker gets a contiguous block of masks; the blocks are
// worked out first, then the threads started, then joined in order.
#include "buscar.h"
#include <pthread.h>
#include <cstdint>

namespace {

// Searches the masks 1..2^n - 1 with eight threads for the smallest one whose selected values sum
// to zero, giving 0 if none does. repartir fills the Tarea array before any thread starts; hilo
// then scans one entry and stores its res there. The array lives on buscar's stack, so the started
// threads are joined on every path before it returns.
struct Tarea {
    const std::int32_t* datos;
    std::int32_t n;
    std::uint64_t ini;
    std::uint64_t fin;
    std::uint64_t res;
};

bool sumaCero(const std::int32_t* datos, std::int32_t n, std::uint64_t m)
{
    std::int64_t s = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Bits beyond 63 don't exist in the mask, and a shift that wide would be undefined.
        if (i >= 64) break;
        if (m & (std::uint64_t(1) << i)) s = s + datos[i];
    }
    return s == 0;
}

std::uint64_t recorrer(const std::int32_t* datos, std::int32_t n, std::uint64_t ini, std::uint64_t fin)
{
    // Needed because the loop below tests ini before comparing with fin: a range such as 4..3
    // would run on past its end.
    if (ini > fin) return 0;
    for (std::uint64_t m = ini; ; ++m) {
        if (sumaCero(datos, n, m)) return m;
        // Checked before ++m, so a range ending at the all-ones mask stops instead of wrapping to
        // 0.
        if (m == fin) break;
    }
    return 0;
}

void* hilo(void* x)
{
    Tarea* t = reinterpret_cast<Tarea*>(x);
    t->res = recorrer(t->datos, t->n, t->ini, t->fin);
    return nullptr;
}

void repartir(Tarea* tareas, const std::int32_t* datos, std::int32_t n, std::uint64_t total)
{
    std::uint64_t cociente = total / 8, resto = total % 8, inicio = 1;
    for (int i = 0; i < 8; ++i) {
        std::uint64_t cuanto = cociente;
        // For n = 2, total 3 gives cociente 0 and resto 3: ranges 1..1, 2..2, 3..3 and five empty
        // ones, 4..3.
        if (std::uint64_t(i) < resto) cuanto = cuanto + 1;
        tareas[i] = {datos, n, inicio, inicio + cuanto - 1, 0};
        inicio = inicio + cuanto;
    }
}

}  // namespace

std::uint64_t buscar(const std::int32_t a[], std::int32_t n)
{
    std::uint64_t total;
    if (n > 63) total = ~std::uint64_t(0);
    else if (n <= 0) total = 0;
    else total = (std::uint64_t(1) << n) - 1;

    Tarea tareas[8];
    pthread_t ids[8];
    repartir(tareas, a, n, total);

    int creados = 0;
    bool fallo = false;
    for (int i = 0; i < 8 && !fallo; ++i) {
        if (pthread_create(&ids[i], nullptr, hilo, &tareas[i]) == 0) creados++;
        else fallo = true;
    }
    for (int i = 0; i < creados; ++i) pthread_join(ids[i], nullptr);
    if (fallo) return recorrer(a, n, 1, total);

    // Entry order is mask order, so the first non-zero res is the smallest answer.
    for (int i = 0; i < 8; ++i)
        if (tareas[i].res != 0) return tareas[i].res;
    return 0;
}
