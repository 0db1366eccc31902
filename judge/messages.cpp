/*
 * Turns the number of a sentence and a language into the text that the judge shows. One table
 * holds the wording in English and Spanish; say finds a row by position, chooses a column and
 * fills the numbered places with the caller's strings, while sentences hands the table out whole.
 * For wording kept outside the table, pick makes the same choice between two languages. When the
 * command line names no language, judge.cpp takes the one that langFromEnvironment reads from the
 * locale variables, and passes it to say from then on. Nothing here changes after start-up, so
 * calls need no order among themselves.
 */
#include "messages.h"

#include <cstdlib>
#include <cstring>

namespace judge {

namespace {

// A row's position is its key: say goes straight to the row that the id's number gives and does
// not compare the id stored there. The first row is found only if kOnCase is 0, the second only if
// kEndedProcess is 1, and so on. A row added, moved or removed here therefore needs the same
// change in the enumeration, or the rows after it answer for the wrong ids. The English text comes
// before the Spanish one, and adjacent literals join into one, so only the comma between the two
// texts separates the languages.
const std::vector<Sentence> kSentences = {
    {S::kOnCase, "on case '{0}' (n = {1}), ", "en el caso '{0}' (n = {1}), "},
    {S::kEndedProcess,
     "buscar ended its process with status {0} during case '{1}' (n = {2}), "
     "where it must return its answer; do not call exit, _Exit, abort or "
     "anything else that ends the process.",
     "buscar terminó su proceso con estado {0} durante el caso '{1}' "
     "(n = {2}), donde debe retornar su respuesta; no llame a exit, _Exit, "
     "abort ni a nada que termine el proceso."},
    {S::kCrashed,
     "buscar crashed with signal {0} ({1}) during case '{2}' (n = {3}); look "
     "for an access out of bounds, such as an index past the end of the "
     "records or a pointer to a record that no longer exists.",
     "buscar se cayó con la señal {0} ({1}) durante el caso '{2}' (n = {3}); "
     "busque un acceso fuera de rango, como un índice más allá del fin de "
     "los registros o un puntero a un registro que ya no existe."},
    {S::kHung,
     "buscar did not return within {0} s during case '{1}' (n = {2}); look "
     "for a join that never ends, a scan that never ends, or a wait that "
     "nothing ends.",
     "buscar no retornó en {0} s durante el caso '{1}' (n = {2}); busque un "
     "join que nunca termina, un recorrido que nunca termina, o una espera "
     "que nada termina."},
    {S::kHungHeld,
     "buscar did not return within {0} s during case '{1}' (n = {2}), with "
     "each worker let go at its join or once buscar had neither started nor "
     "joined a thread for a moment; look for a join that never ends, a scan "
     "that never ends, or a wait that nothing ends.",
     "buscar no retornó en {0} s durante el caso '{1}' (n = {2}), con cada "
     "thread liberado en su join o apenas buscar pasó un momento sin crear "
     "ni hacer join de un thread; busque un join que nunca termina, un "
     "recorrido que nunca termina, o una espera que nada termina."},
    {S::kUntimedSpent,
     "buscar took {0} s over the untimed cases, where a plain scan takes "
     "{1} s, so the check stopped there; look for a sleep, a wait that ends "
     "only by chance, or a scan that does far more than it must.",
     "buscar tardó {0} s en los casos sin tiempo medido, donde un recorrido "
     "simple tarda {1} s, así que la revisión se detuvo ahí; busque una "
     "pausa, una espera que termina solo por azar, o un recorrido que hace "
     "mucho más de lo necesario."},
    {S::kNotChecked, "not checked: the untimed cases' time ran out first.",
     "no se revisó: antes se acabó el tiempo de los casos sin tiempo "
     "medido."},
    {S::kGarbled,
     "during case '{0}' (n = {1}), buscar overwrote memory that is not its "
     "own: the record that carries its answer back came out damaged; look "
     "for a write past the end of an array or through a stale pointer.",
     "durante el caso '{0}' (n = {1}), buscar sobrescribió memoria que no es "
     "suya: el registro que lleva su respuesta salió dañado; busque una "
     "escritura más allá del fin de un arreglo o por un puntero inválido."},
    {S::kWroteValues,
     "during case '{0}' (n = {1}), buscar wrote into the values it was "
     "given; they belong to the caller, and buscar and its workers may only "
     "read them.",
     "durante el caso '{0}' (n = {1}), buscar escribió en los valores que "
     "recibió; son de quien llama, y buscar y sus threads solo pueden "
     "leerlos."},
    {S::kReadPast,
     "during case '{0}' (n = {1}), buscar read past a[n - 1], the last of "
     "the n values it was given; look at the bound of the loop over the "
     "values.",
     "durante el caso '{0}' (n = {1}), buscar leyó más allá de a[n - 1], el "
     "último de los n valores que recibió; revise el límite del ciclo sobre "
     "los valores."},
    {S::kReadPast64,
     "during case '{0}' (n = {1}), buscar read past a[63]: above 64 values "
     "only the first 64 can be selected, so buscar is given those, and it "
     "must read no other.",
     "durante el caso '{0}' (n = {1}), buscar leyó más allá de a[63]: con "
     "más de 64 valores solo se pueden elegir los primeros 64, así que "
     "buscar recibe esos, y no debe leer ningún otro."},
    {S::kPrinted,
     "buscar wrote on {0} during case '{1}' (n = {2}): \"{3}\"; buscar and "
     "its workers must print nothing, so take the debugging output out.",
     "buscar escribió en {0} durante el caso '{1}' (n = {2}): \"{3}\"; "
     "buscar y sus threads no deben escribir nada, así que quite la salida "
     "de depuración."},
    {S::kStdout, "standard output", "la salida estándar"},
    {S::kStderr, "standard error", "la salida de errores"},
    {S::kWrongAnswer,
     "on case '{0}' (n = {1}), buscar returned {2} where the first zero-sum "
     "subset is {3}: {4}",
     "en el caso '{0}' (n = {1}), buscar retornó {2} donde el primer "
     "subconjunto de suma cero es {3}: {4}"},
    {S::kWantNone, "none (answer 0)", "ninguno (respuesta 0)"},
    {S::kWantMask, "mask {0}", "la máscara {0}"},
    {S::kLostMasks,
     "its ranges lose masks: with the only solution at one mask of 1 ... "
     "2^{0} - 1, buscar missed it at {1}; check that the ranges together "
     "hold every mask from 1 to 2^n - 1, the last one ending at 2^n - 1.",
     "sus rangos pierden máscaras: con la única solución en una máscara de "
     "1 ... 2^{0} - 1, buscar no la encontró en {1}; revise que los rangos "
     "juntos contengan todas las máscaras de 1 a 2^n - 1, y que el último "
     "termine en 2^n - 1."},
    {S::kZeroReplaced,
     "a 0 replaced a real answer: buscar is right when every range holds a "
     "solution and wrong when some range finds none; of the eight answers, "
     "keep the smallest one that is not 0.",
     "un 0 reemplazó una respuesta real: buscar acierta cuando todos los "
     "rangos tienen una solución y falla cuando alguno no encuentra "
     "ninguna; de las ocho respuestas, quédese con la menor que no sea 0."},
    {S::kLaterReplaced,
     "a later answer replaced an earlier one; of the eight answers, keep "
     "the smallest one that is not 0.",
     "una respuesta posterior reemplazó a una anterior; de las ocho "
     "respuestas, quédese con la menor que no sea 0."},
    {S::kReadBeforeJoin,
     "buscar read a worker's answer before joining that worker: when each "
     "worker runs only once it is joined the answer is lost, and when each "
     "one ends before its start returns it is right; read each answer only "
     "after its pthread_join.",
     "buscar leyó la respuesta de un thread antes de hacerle join: cuando "
     "cada thread corre solo al hacerle join la respuesta se pierde, y "
     "cuando cada uno termina antes de que su creación retorne es correcta; "
     "lea cada respuesta solo después de su pthread_join."},
    {S::kSharedRecord,
     "{0} of the workers were handed the same argument; give each worker a "
     "record of its own, not the address of a variable that the start loop "
     "changes.",
     "{0} de los threads recibieron el mismo argumento; dé a cada thread un "
     "registro propio, no la dirección de una variable que el ciclo de "
     "creación cambia."},
    {S::kBitsBeyond,
     "that mask has bits set at n or above, which select no value; the last "
     "range must end at 2^n - 1.",
     "esa máscara tiene bits en n o más arriba, que no eligen ningún valor; "
     "el último rango debe terminar en 2^n - 1."},
    {S::kNegativeN,
     "a negative n stands for no values at all, as search/buscar.h says: "
     "there is no candidate to scan, and the answer is 0.",
     "un n negativo significa ningún valor, como dice search/buscar.h: no "
     "hay candidatos que recorrer, y la respuesta es 0."},
    {S::kAbove64,
     "above 64 values only the first 64 can be selected, as "
     "search/buscar.h says: scan the masks of those 64, 1 to 2^64 - 1, and "
     "never shift by n or read past a[63].",
     "con más de 64 valores solo se pueden elegir los primeros 64, como "
     "dice search/buscar.h: recorra las máscaras de esos 64, de 1 a "
     "2^64 - 1, y nunca desplace en n ni lea más allá de a[63]."},
    {S::kSum32,
     "that subset sums to {0}, which is 0 only in its low 32 bits; add the "
     "values in 64 bits.",
     "ese subconjunto suma {0}, que es 0 solo en sus 32 bits bajos; sume los "
     "valores en 64 bits."},
    {S::kBadSum,
     "that subset sums to {0}, not 0; check how the sum of a mask is "
     "computed.",
     "ese subconjunto suma {0}, no 0; revise cómo se calcula la suma de una "
     "máscara."},
    {S::kUnexplained,
     "compare how the workers scan their ranges and how their answers are "
     "combined with a plain scan of 1 ... 2^n - 1.",
     "compare cómo recorren sus rangos los threads y cómo se combinan sus "
     "respuestas con un recorrido simple de 1 ... 2^n - 1."},
    {S::kTooManyStarts,
     "buscar asked for {0} thread starts in one call; after a failed start, "
     "fall back instead of retrying",
     "buscar pidió {0} creaciones de threads en una sola llamada; después de "
     "una creación fallida, recorra todo usted mismo en vez de reintentar"},
    {S::kStartCount,
     "buscar started {0} POSIX threads (pthread_create) where it must start "
     "eight, one per range, whatever the number of processors.",
     "buscar creó {0} threads POSIX (pthread_create) donde debe crear ocho, "
     "uno por rango, sea cual sea el número de procesadores."},
    {S::kJoinedEarly,
     "worker {0} was started only after worker {1} had been joined, so the "
     "workers never ran at the same time; start all eight before you join "
     "the first.",
     "el thread {0} se creó solo después del join del thread {1}, así que "
     "los threads nunca corrieron a la vez; cree los ocho antes del primer "
     "join."},
    {S::kStrayJoin,
     "buscar joined a thread that it had not started (or one that it had "
     "already joined); join each thread that you start exactly once, and "
     "never the handle of a start that failed.",
     "buscar hizo join de un thread que no había creado (o de uno ya "
     "esperado); haga join de cada thread creado exactamente una vez, y "
     "nunca del identificador de una creación fallida."},
    {S::kNeverJoined,
     "worker {0} was never joined: buscar returned while it could still be "
     "running; join every thread that you start before you return.",
     "al thread {0} nunca se le hizo join: buscar retornó mientras podía "
     "seguir corriendo; haga join de cada thread creado antes de retornar."},
    {S::kLiveThreads,
     "{0} threads of buscar's were still running after it returned, started "
     "some other way than pthread_create; start the eight workers with "
     "pthread_create and join each before you return.",
     "{0} threads de buscar seguían corriendo después de que retornó, "
     "creados de otra forma que con pthread_create; cree los ocho threads "
     "con pthread_create y haga join de cada uno antes de retornar."},
    {S::kRangeNotOwn,
     "with the only solution {1} in the range of worker {0}, and worker {0} "
     "started but its body never run, buscar still returned {1}: another "
     "thread, or buscar itself, scanned worker {0}'s range; each of the "
     "eight workers must scan its own range, and only it.",
     "con la única solución {1} en el rango del thread {0}, y el thread {0} "
     "creado pero sin ejecutar su función, buscar retornó igual {1}: otro "
     "thread, o buscar mismo, recorrió el rango del thread {0}; cada uno de "
     "los ocho threads debe recorrer su propio rango, y solo él."},
    {S::kFailedStartWrong,
     "when the start of worker {0} failed, buscar returned {1} instead of "
     "{2}; after a failed start, join the workers already started and scan "
     "all masks 1 to 2^n - 1 in the calling thread.",
     "cuando falló la creación del thread {0}, buscar retornó {1} en vez de "
     "{2}; después de una creación fallida, haga join de los threads ya "
     "creados y recorra todas las máscaras de 1 a 2^n - 1 en el thread que "
     "llama."},
    {S::kFailedStartWhen, "when the start of worker {0} failed, {1}",
     "cuando falló la creación del thread {0}, {1}"},
    {S::kAfterFailedStarts,
     "a call after the failed starts went wrong where the same call before "
     "them went right; keep nothing from one call to the next.",
     "una llamada después de las creaciones fallidas salió mal donde la "
     "misma llamada antes de ellas salió bien; no guarde nada de una "
     "llamada a la siguiente."},
    {S::kRace,
     "ThreadSanitizer found a data race during case '{0}' (n = {1}); read "
     "each worker's answer only after joining it, and give each worker a "
     "record of its own. Its report:",
     "ThreadSanitizer encontró una carrera de datos durante el caso '{0}' "
     "(n = {1}); lea la respuesta de cada thread solo después de su join, y "
     "dé a cada thread un registro propio. Su informe:"},
    {S::kMemoryFault,
     "AddressSanitizer or UndefinedBehaviorSanitizer found a fault during "
     "case '{0}' (n = {1}). Its report:",
     "AddressSanitizer o UndefinedBehaviorSanitizer encontró una falla "
     "durante el caso '{0}' (n = {1}). Su informe:"},
    {S::kLeak,
     "after case '{0}' (n = {1}), LeakSanitizer found {2} bytes that buscar "
     "had allocated and that nothing points to any more, so that they can "
     "never be freed; free, before buscar returns, everything that the call "
     "allocates. Its report:",
     "después del caso '{0}' (n = {1}), LeakSanitizer encontró {2} bytes que "
     "buscar había reservado y a los que ya nada apunta, así que nunca "
     "podrán liberarse; libere, antes de que buscar retorne, todo lo que la "
     "llamada reserva. Su informe:"},
    {S::kLeakSome,
     "after case '{0}' (n = {1}), LeakSanitizer found memory that buscar had "
     "allocated and that nothing points to any more, so that it can never "
     "be freed; free, before buscar returns, everything that the call "
     "allocates. Its report:",
     "después del caso '{0}' (n = {1}), LeakSanitizer encontró memoria que "
     "buscar había reservado y a la que ya nada apunta, así que nunca podrá "
     "liberarse; libere, antes de que buscar retorne, todo lo que la llamada "
     "reserva. Su informe:"},
    {S::kSanitizerMissing,
     "this compiler cannot build the routine under {0}, so this check is "
     "skipped.",
     "este compilador no puede construir la rutina con {0}, así que esta "
     "prueba se omite."},
    {S::kParallelismSkipped,
     "only one processor is free here, so no routine's workers can run at "
     "the same time: the parallelism check is skipped.",
     "aquí hay un solo procesador libre, así que los threads de ninguna "
     "rutina pueden correr a la vez: la prueba de paralelismo se omite."},
    {S::kParallelismSeed,
     "parallelism: values drawn with seed {0} (replay with --seed {0}).",
     "paralelismo: valores sorteados con la semilla {0} (repita con "
     "--seed {0})."},
    {S::kParallelismWrong,
     "on {0} values drawn for timing (seed {1}), {2}buscar returned {3} "
     "where the first zero-sum subset is {4}; it must give the same answer "
     "whatever the values.",
     "con {0} valores sorteados para medir el tiempo (semilla {1}), {2}"
     "buscar retornó {3} donde el primer subconjunto de suma cero es {4}; "
     "debe dar la misma respuesta sean cuales sean los valores."},
    {S::kParallelismSlow,
     "with its threads buscar took {0} ms on {1} values drawn at random "
     "(seed {2}), against {3} ms for its own scan with every start failing "
     "(speedup {4}) and {5} ms for the reference search (speedup {6}); both "
     "must reach {7}, so its workers did not run at the same time: look for "
     "a join inside the start loop, a lock held while scanning, or one "
     "range that holds most of the work.",
     "con sus threads buscar demoró {0} ms con {1} valores sorteados "
     "(semilla {2}), contra {3} ms de su propio recorrido con todas las "
     "creaciones fallidas (speedup {4}) y {5} ms de la búsqueda de "
     "referencia (speedup {6}); ambos deben llegar a {7}, así que sus "
     "threads no corrieron a la vez: busque un join dentro del ciclo de "
     "creación, un lock tomado durante el recorrido, o un rango con casi "
     "todo el trabajo."},
    {S::kParallelismOk,
     "speedup {0} against its own scan and {1} against the reference search "
     "(seed {2}).",
     "speedup {0} contra su propio recorrido y {1} contra la búsqueda de "
     "referencia (semilla {2})."},
    {S::kNotRun, "not run, since buscar already failed: {0}",
     "no se corrió, pues buscar ya falló: {0}"},
    {S::kProgramOk, "the program's three tests pass; test 2's speedup is {0}.",
     "los tres tests del programa pasan; el speedup del test 2 es {0}."},
    {S::kProgramFailed, "the program failed with status {0}: \"{1}\"",
     "el programa falló con estado {0}: \"{1}\""},
    {S::kProgramOutput,
     "the program ended with status {0}, but its output differs from a "
     "passing run's at line {1}: \"{2}\" where a passing run has \"{3}\"; "
     "buscar must print nothing and return its answer.",
     "el programa terminó con estado {0}, pero su salida difiere de la de "
     "una ejecución correcta en la línea {1}: \"{2}\" donde una ejecución "
     "correcta tiene \"{3}\"; buscar no debe escribir nada y debe retornar "
     "su respuesta."},
    {S::kProgramTimedOut, "the program did not end within {0} s.",
     "el programa no terminó en {0} s."},
    {S::kProgramSignal, "the program was killed by signal {0} ({1}).",
     "el programa murió por la señal {0} ({1})."},
    {S::kRetry,
     "{0}: a speed figure missed on a busy moment, perhaps; trying again "
     "({1} of {2}).",
     "{0}: quizás una cifra de velocidad falló por un momento de carga; se "
     "intenta de nuevo ({1} de {2})."},
    {S::kBuiltFrom, "The programs in {0} hold the routine {1}.",
     "Los programas de {0} contienen la rutina {1}."},
    {S::kAllPass, "The routine passes every check.",
     "La rutina pasa todas las pruebas."},
    {S::kSomeFail, "The routine fails {0} of {1} checks.",
     "La rutina falla {0} de {1} pruebas."},
    {S::kPass, "PASS", "APROBADO"},
    {S::kFail, "FAIL", "REPROBADO"},
    {S::kSkip, "SKIP", "OMITIDO"},
    {S::kCriterionAnswers, "answers", "respuestas"},
    {S::kCriterionThreads, "threads", "threads"},
    {S::kCriterionFailedStarts, "failed starts", "creaciones fallidas"},
    {S::kCriterionValuesReadOnly, "values only read", "valores solo leídos"},
    {S::kCriterionWritesNothing, "writes nothing", "no escribe nada"},
    {S::kCriterionNoHang, "no hang", "no se cuelga"},
    {S::kCriterionNoRace, "no data race", "sin carreras de datos"},
    {S::kCriterionNoMemoryError, "no memory error or undefined behaviour",
     "sin errores de memoria ni comportamiento indefinido"},
    {S::kCriterionParallelism, "parallelism", "paralelismo"},
    {S::kCriterionProgram, "the program's three tests",
     "los tres tests del programa"},
};

}  // namespace

// Gives the table itself, not a copy, so the reference stays good until the program ends and a
// caller can walk the rows with their ids and both texts. The table is a vector filled during
// start-up, in an order relative to other files' globals that C++ leaves open: neither this nor
// say should be called from the initializer of a global in another file.
const std::vector<Sentence>& sentences() { return kSentences; }

// Builds the sentence in one pass over the chosen text, copying characters and putting args[k]
// where {k} stands. Both languages share the one list of arguments, so a number must mean the same
// thing in both texts, though either may use it in another order or more than once: kRangeNotOwn
// repeats {0} and {1}. With kOnCase and the arguments "one" and "4", the English result is "on
// case 'one' (n = 4), ", whose comma and final space let another sentence follow directly.
std::string say(Lang lang, S id, const std::vector<std::string>& args) {
  // The enumerator's number is the row's index. The conversion to an unsigned type also turns a
  // negative number into a very large one, so the single comparison below covers both ends of the
  // table.
  const auto index = static_cast<std::size_t>(id);
  // Indexing a vector past its end is undefined, so an id without a row has to be stopped before
  // the lookup. This compares with the table's real size, not with a count kept elsewhere, and so
  // stays right when rows are added.
  if (index >= kSentences.size()) {
    // The judge still has a report to finish, so an id outside the table costs one unreadable
    // piece of text and neither throws nor ends the run. The arguments are dropped with it.
    return "?";
  }
  // Held by reference, since the row lives as long as the table does and is only read.
  const Sentence& s = kSentences[index];
  // Spanish is the one language tested for, and any other value of lang falls to the English text.
  // A third language would need a column in the table and a case here, in pick and in
  // langFromEnvironment, since all three choose between two.
  const char* text = lang == Lang::kSpanish ? s.es : s.en;
  std::string out;
  // The loop goes byte by byte, which is enough for the accented Spanish letters as well: in UTF-8
  // the bytes of such a letter are all above 127, so none of them can be taken for a brace or a
  // digit, and they are copied in their order.
  for (const char* p = text; *p != '\0'; ++p) {
    // The order of the tests keeps the reads inside the text: p[1] is looked at only after a
    // brace, where at worst it is the closing null, and p[2] only after a digit. A lone brace at
    // the end thus stops at p[1]. Just one digit is accepted, so a sentence can name ten
    // arguments, {0} to {9}; something like {12} fails the test at p[2] and is copied as it
    // stands. There is no escape, so a text cannot show a literal {0}.
    if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
      // The digits '0' to '9' have consecutive codes in C++, so the difference is the number
      // itself: '7' - '0' is 7, the highest place that the table uses, in kParallelismSlow.
      const auto k = static_cast<std::size_t>(p[1] - '0');
      // A place without an argument leaves nothing in the result, neither the braces nor a mark,
      // so a caller that passes too few strings gets a sentence with a gap and no error. Arguments
      // that no place names are ignored in the same way.
      if (k < args.size()) {
        // The argument goes to out, which the loop never reads, so braces inside it are not
        // expanded: a printed text that contains {0} appears just so. Nor is it escaped here; text
        // from outside must be made fit to show before the call, as startSession does by passing
        // the routine's name through printable.
        out += args[k];
      }
      // Two steps here and the loop's own ++p pass the three characters of the place. For "mask
      // {0}", p goes from the brace to the closing brace, then to the null that ends the loop.
      p += 2;
      continue;
    }
    // Reached by ordinary characters and by a brace that opens no valid place, which is therefore
    // kept in the result.
    out += *p;
  }
  return out;
}

// Chooses by the same rule as say, for a pair of strings that the caller holds, and fills no
// places. The result refers into text and is no copy, so it must not outlive it: given a temporary
// Text, the reference is good only until the end of that full expression.
const std::string& pick(Lang lang, const Text& text) {
  return lang == Lang::kSpanish ? text.es : text.en;
}

// The fallback for a run without --lang: startSession calls it once, before the first line of the
// report is made, so that the whole report is in one language.
Lang langFromEnvironment() {
  // This is the order in which POSIX ranks the variables for messages: LC_ALL overrides the
  // specific category, and LANG is the default for what neither sets. Changing the order would
  // make the judge disagree with other programs in the same terminal.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // Read once, before any thread is started.
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    // A variable set to the empty string counts as unset, as POSIX has it, and the search goes on
    // to the next name. The null test must come first, since getenv gives a null pointer for a
    // name that is not in the environment.
    if (value != nullptr && value[0] != '\0') {
      // The first variable with a value decides, whether it asks for Spanish or not: with LC_ALL=C
      // and LANG=es_CL.UTF-8 the answer is English, and LANG is not read. Only the first two
      // characters are compared, so es, es_ES and es_CL.UTF-8 all give Spanish whatever country or
      // encoding follows. The comparison minds case, so ES gives English.
      return std::strncmp(value, "es", 2) == 0 ? Lang::kSpanish
                                               : Lang::kEnglish;
    }
  }
  // Reached when the three variables are all unset or empty, as they may be under a scheduler or
  // in a bare container.
  return Lang::kEnglish;
}

}  // namespace judge
