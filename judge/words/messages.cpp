#include "messages.h"

#include <cstdlib>
#include <cstring>

namespace judge {

namespace {

const std::vector<Wording> kSentences = {
    {Sentence::kOnCase, "on_case", "on case '{0}' (n = {1}), ",
     "en el caso '{0}' (n = {1}), "},
    {Sentence::kEndedProcess, "ended_process",
     "buscar ended its process with status {0} during case '{1}' (n = {2}), "
     "where it must return its answer; do not call exit, _Exit, abort or "
     "anything else that ends the process.",
     "buscar terminó su proceso con estado {0} durante el caso '{1}' "
     "(n = {2}), donde debe retornar su respuesta; no llame a exit, _Exit, "
     "abort ni a nada que termine el proceso."},
    {Sentence::kCrashed, "crashed",
     "buscar crashed with signal {0} ({1}) during case '{2}' (n = {3}); look "
     "for an access out of bounds, such as an index past the end of the "
     "records or a pointer to a record that no longer exists.",
     "buscar se cayó con la señal {0} ({1}) durante el caso '{2}' (n = {3}); "
     "busque un acceso fuera de rango, como un índice más allá del fin de "
     "los registros o un puntero a un registro que ya no existe."},
    {Sentence::kCrashedDivision, "crashed_division",
     "buscar crashed with signal {0} ({1}) during case '{2}' (n = {3}); look "
     "for a division or a remainder (/ or %) by zero, or of INT_MIN by -1.",
     "buscar se cayó con la señal {0} ({1}) durante el caso '{2}' (n = {3}); "
     "busque una división o un resto (/ o %) por cero, o de INT_MIN por -1."},
    {Sentence::kCrashedAborted, "crashed_aborted",
     "buscar crashed with signal {0} ({1}) during case '{2}' (n = {3}), "
     "after standard error said {4}; look for the assertion that failed or "
     "the exception that nothing caught, as it says there.",
     "buscar se cayó con la señal {0} ({1}) durante el caso '{2}' (n = {3}), "
     "después de que la salida de error dijera {4}; busque la aserción que "
     "falló o la excepción que nada atrapó, como allí se dice."},
    {Sentence::kCrashedAbort, "crashed_abort",
     "buscar crashed with signal {0} ({1}) during case '{2}' (n = {3}); look "
     "for an assert that failed, an exception that nothing caught (one that "
     "leaves a thread's function, say), or a call to abort.",
     "buscar se cayó con la señal {0} ({1}) durante el caso '{2}' (n = {3}); "
     "busque un assert que falló, una excepción que nada atrapó (una que "
     "sale de la función de un thread, por ejemplo), o una llamada a "
     "abort."},
    {Sentence::kCrashedSyscall, "crashed_syscall",
     "buscar crashed with signal {0} ({1}) during case '{2}' (n = {3}): it "
     "made a system call that the judge refuses. A search needs none; do "
     "the work in the eight threads, and only read the values.",
     "buscar se cayó con la señal {0} ({1}) durante el caso '{2}' (n = {3}): "
     "hizo una llamada al sistema que el juez rechaza. Una búsqueda no "
     "necesita ninguna; haga el trabajo en los ocho threads, y solo lea los "
     "valores."},
    {Sentence::kClosedPipes, "closed_pipes",
     "during case '{0}' (n = {1}), buscar closed file descriptors that were "
     "not its own, the pipes on which the judge speaks with its process, so "
     "its answer could not come back; close only what buscar itself opened.",
     "durante el caso '{0}' (n = {1}), buscar cerró descriptores de archivo "
     "que no eran suyos, las tuberías por las que el juez habla con su "
     "proceso, así que su respuesta no pudo volver; cierre solo lo que "
     "buscar mismo abrió."},
    {Sentence::kHung, "hung",
     "buscar did not return within {0} s during case '{1}' (n = {2}); look "
     "for a join that never ends, a scan that never ends, or a wait that "
     "nothing ends.",
     "buscar no retornó en {0} s durante el caso '{1}' (n = {2}); busque un "
     "join que nunca termina, un recorrido que nunca termina, o una espera "
     "que nada termina."},
    {Sentence::kHungHeld, "hung_held",
     "buscar did not return within {0} s during case '{1}' (n = {2}), with "
     "each worker let go at its join or once buscar had neither started nor "
     "joined a thread for a moment; look for a join that never ends, a scan "
     "that never ends, or a wait that nothing ends.",
     "buscar no retornó en {0} s durante el caso '{1}' (n = {2}), con cada "
     "thread liberado en su join o apenas buscar pasó un momento sin crear "
     "ni hacer join de un thread; busque un join que nunca termina, un "
     "recorrido que nunca termina, o una espera que nada termina."},
    {Sentence::kUntimedSpent, "untimed_spent",
     "buscar took {0} s over the untimed cases, where a plain scan takes "
     "{1} s, so the check stopped there; look for a sleep, a wait that ends "
     "only by chance, or a scan that does far more than it must.",
     "buscar tardó {0} s en los casos sin tiempo medido, donde un recorrido "
     "simple tarda {1} s, así que la revisión se detuvo ahí; busque una "
     "pausa, una espera que termina solo por azar, o un recorrido que hace "
     "mucho más de lo necesario."},
    {Sentence::kNotChecked, "not_checked",
     "not checked: the untimed cases' time ran out first.",
     "no se revisó: antes se acabó el tiempo de los casos sin tiempo "
     "medido."},
    {Sentence::kNotCheckedAgain, "not_checked_again",
     "not checked: during case '{1}' (n = {2}) {0}, as told under \"{3}\".",
     "no se revisó: durante el caso '{1}' (n = {2}) {0}, como se explica en "
     "\"{3}\"."},
    {Sentence::kSeeUnder, "see_under",
     "during case '{1}' (n = {2}) {0}; see \"{3}\".",
     "durante el caso '{1}' (n = {2}) {0}; vea \"{3}\"."},
    {Sentence::kNotCheckedEarly, "not_checked_early",
     "not checked: {0}, as told under \"{1}\".",
     "no se revisó: {0}, como se explica en \"{1}\"."},
    {Sentence::kNotApplicable, "not_applicable",
     "not applicable: buscar started no thread.",
     "no aplica: buscar no creó ningún thread."},
    {Sentence::kSeeUnderEarly, "see_under_early", "{0}; see \"{1}\".",
     "{0}; vea \"{1}\"."},
    {Sentence::kWhyHung, "why_hung", "buscar did not return in time",
     "buscar no retornó a tiempo"},
    {Sentence::kWhyCrashed, "why_crashed", "buscar crashed with signal {0}",
     "buscar se cayó con la señal {0}"},
    {Sentence::kWhyEnded, "why_ended", "buscar ended its process",
     "buscar terminó su proceso"},
    {Sentence::kWhyClosedPipes, "why_closed_pipes",
     "buscar closed the judge's pipes", "buscar cerró las tuberías del juez"},
    {Sentence::kWhyRefused, "why_refused",
     "the routine called {0}, which the judge refuses",
     "la rutina llamó a {0}, que el juez rechaza"},
    {Sentence::kWhyGarbled, "why_garbled",
     "buscar damaged the record that carries its answer back",
     "buscar dañó el registro que lleva su respuesta"},
    {Sentence::kWhyWroteValues, "why_wrote_values",
     "buscar wrote into the values it was given",
     "buscar escribió en los valores que recibió"},
    {Sentence::kWhyReadPast, "why_read_past",
     "buscar read past the values it was given",
     "buscar leyó más allá de los valores que recibió"},
    {Sentence::kWhyRunaway, "why_runaway", "buscar asked for {0} thread starts",
     "buscar pidió {0} creaciones de threads"},
    {Sentence::kWhyThreadsBefore, "why_threads_before",
     "threads that buscar had not started were alive before it was called",
     "antes de llamar a buscar había threads vivos que buscar no había "
     "creado"},
    {Sentence::kWhyCrashedEarly, "why_crashed_early",
     "the routine's file crashed with signal {0} before buscar was first "
     "called",
     "el archivo de la rutina se cayó con la señal {0} antes de la primera "
     "llamada a buscar"},
    {Sentence::kWhyEndedEarly, "why_ended_early",
     "the routine's file ended its process before buscar was first called",
     "el archivo de la rutina terminó su proceso antes de la primera llamada "
     "a buscar"},
    {Sentence::kWhyHungEarly, "why_hung_early",
     "the routine's file did not let buscar be called in time",
     "el archivo de la rutina no dejó llamar a buscar a tiempo"},
    {Sentence::kGarbled, "garbled",
     "during case '{0}' (n = {1}), buscar overwrote memory that is not its "
     "own: the record that carries its answer back came out damaged; look "
     "for a write past the end of an array or through a stale pointer.",
     "durante el caso '{0}' (n = {1}), buscar sobrescribió memoria que no es "
     "suya: el registro que lleva su respuesta salió dañado; busque una "
     "escritura más allá del fin de un arreglo o por un puntero inválido."},
    {Sentence::kRefused, "refused",
     "buscar called {0} during case '{1}' (n = {2}), a system call that the "
     "judge refuses: {3}. A search needs none of that; do the work in the "
     "eight threads, and only read the values.",
     "buscar llamó a {0} durante el caso '{1}' (n = {2}), una llamada al "
     "sistema que el juez rechaza: {3}. Una búsqueda no necesita nada de "
     "eso; haga el trabajo en los ocho threads, y solo lea los valores."},
    {Sentence::kRefusedEarly, "refused_early",
     "the routine's file called {0} before buscar was first called (in the "
     "constructor of a global, say), a system call that the judge refuses: "
     "{1}. A search needs none of that; do the work in buscar's eight "
     "threads.",
     "el archivo de la rutina llamó a {0} antes de la primera llamada a "
     "buscar (en el constructor de una global, por ejemplo), una llamada al "
     "sistema que el juez rechaza: {1}. Una búsqueda no necesita nada de "
     "eso; haga el trabajo en los ocho threads de buscar."},
    {Sentence::kCrashedEarly, "crashed_early",
     "the routine's file crashed with signal {0} ({1}) before buscar was "
     "first called (in the constructor of a global, say), so no case was "
     "tried; a global of the routine's must be made without fault, and the "
     "search belongs in buscar.",
     "el archivo de la rutina se cayó con la señal {0} ({1}) antes de la "
     "primera llamada a buscar (en el constructor de una global, por "
     "ejemplo), así que no se probó ningún caso; una global de la rutina "
     "debe construirse sin fallas, y la búsqueda va en buscar."},
    {Sentence::kEndedEarly, "ended_early",
     "the routine's file ended its process with status {0} before buscar "
     "was first called (in the constructor of a global, say), so no case "
     "was tried; do not call exit, _Exit, abort or anything else that ends "
     "the process.",
     "el archivo de la rutina terminó su proceso con estado {0} antes de la "
     "primera llamada a buscar (en el constructor de una global, por "
     "ejemplo), así que no se probó ningún caso; no llame a exit, _Exit, "
     "abort ni a nada que termine el proceso."},
    {Sentence::kHungEarly, "hung_early",
     "the routine's file did not let buscar be called within {0} s: the "
     "runner never got past the constructors of the routine's globals, so "
     "no case was tried; look for a wait, a sleep or a loop in the "
     "constructor of a global.",
     "el archivo de la rutina no dejó llamar a buscar en {0} s: el programa "
     "nunca pasó de los constructores de las globales de la rutina, así que "
     "no se probó ningún caso; busque una espera, una pausa o un ciclo en "
     "el constructor de una global."},
    {Sentence::kThreadsBefore, "threads_before",
     "before case '{0}' (n = {1}), threads that buscar had not started in "
     "that call were alive in its process (a pool kept between calls, or "
     "threads started by the constructor of a global), so buscar was not "
     "called; start every thread in the call, and join it before buscar "
     "returns.",
     "antes del caso '{0}' (n = {1}), había threads vivos en el proceso que "
     "buscar no había creado en esa llamada (un pool que se guarda entre "
     "llamadas, o threads creados por el constructor de una global), así "
     "que buscar no fue llamada; cree cada thread en la llamada, y hágale "
     "join antes de que buscar retorne."},
    {Sentence::kRefusedReach, "refused_reach",
     "it reaches into another process, such as the judge",
     "alcanza a otro proceso, como el juez"},
    {Sentence::kRefusedSignal, "refused_signal",
     "it signals another process, such as the judge",
     "envía una señal a otro proceso, como el juez"},
    {Sentence::kRefusedAffinity, "refused_affinity",
     "it changes the processors or the priority that the routine runs with",
     "cambia los procesadores o la prioridad con que corre la rutina"},
    {Sentence::kRefusedProcess, "refused_process",
     "it starts a process or a program of its own, or leaves its process "
     "group",
     "inicia un proceso o un programa propio, o deja su grupo de procesos"},
    {Sentence::kRefusedGuard, "refused_guard",
     "it changes or removes the pages that guard the values",
     "cambia o quita las páginas que protegen los valores"},
    {Sentence::kRefusedLimits, "refused_limits",
     "it changes the limits of its own process (of open files, of memory, "
     "...), which the judge's checks need as they are",
     "cambia los límites de su propio proceso (de archivos abiertos, de "
     "memoria, ...), que las revisiones del juez necesitan tal como están"},
    {Sentence::kRefusedKernel, "refused_kernel",
     "it uses machinery of the kernel that the judge does not allow, or "
     "replaces the judge's handler of refused calls or of faults",
     "usa mecanismos del kernel que el juez no permite, o reemplaza el "
     "manejador del juez para las llamadas rechazadas o para las fallas"},
    {Sentence::kWroteValues, "wrote_values",
     "during case '{0}' (n = {1}), buscar wrote into the values it was "
     "given; they belong to the caller, and buscar and its workers may only "
     "read them.",
     "durante el caso '{0}' (n = {1}), buscar escribió en los valores que "
     "recibió; son de quien llama, y buscar y sus threads solo pueden "
     "leerlos."},
    {Sentence::kReadPast, "read_past",
     "during case '{0}' (n = {1}), buscar read past a[n - 1], the last of "
     "the n values it was given; look at the bound of the loop over the "
     "values.",
     "durante el caso '{0}' (n = {1}), buscar leyó más allá de a[n - 1], el "
     "último de los n valores que recibió; revise el límite del ciclo sobre "
     "los valores."},
    {Sentence::kReadPast64, "read_past_64",
     "during case '{0}' (n = {1}), buscar read past a[63]: above 64 values "
     "only the first 64 can be selected, so buscar is given those, and it "
     "must read no other.",
     "durante el caso '{0}' (n = {1}), buscar leyó más allá de a[63]: con "
     "más de 64 valores solo se pueden elegir los primeros 64, así que "
     "buscar recibe esos, y no debe leer ningún otro."},
    {Sentence::kPrinted, "printed",
     "buscar wrote on {0} during case '{1}' (n = {2}): \"{3}\"; buscar and "
     "its workers must print nothing, so take the debugging output out.",
     "buscar escribió en {0} durante el caso '{1}' (n = {2}): \"{3}\"; "
     "buscar y sus threads no deben escribir nada, así que quite la salida "
     "de depuración."},
    {Sentence::kStdout, "stdout", "standard output", "la salida estándar"},
    {Sentence::kStderr, "stderr", "standard error", "la salida de errores"},
    {Sentence::kStdoutTerminal, "stdout_terminal",
     "standard output, when it was a terminal,",
     "la salida estándar, cuando era una terminal,"},
    {Sentence::kStderrTerminal, "stderr_terminal",
     "standard error, when it was a terminal,",
     "la salida de errores, cuando era una terminal,"},
    {Sentence::kNoTerminal, "no_terminal",
     "the judge could not open a terminal on this machine, so it could not "
     "see whether buscar prints when its standard output or error is one; "
     "this says nothing about the routine: run the check again where "
     "/dev/ptmx can be opened.",
     "el juez no pudo abrir una terminal en esta máquina, así que no pudo "
     "ver si buscar escribe cuando su salida estándar o de errores es una; "
     "esto no dice nada de la rutina: corra la prueba de nuevo donde se "
     "pueda abrir /dev/ptmx."},
    {Sentence::kPrintedAll, "printed_all",
     "all that buscar printed in that call, {0} of {1} bytes:",
     "todo lo que buscar escribió en esa llamada, {0} de {1} bytes:"},
    {Sentence::kPrintedFirst, "printed_first",
     "the first {0} of the {1} lines that buscar printed in that call ({2} "
     "bytes in all):",
     "las primeras {0} de las {1} líneas que buscar escribió en esa llamada "
     "({2} bytes en total):"},
    {Sentence::kOneLine, "one_line", "1 line", "1 línea"},
    {Sentence::kLines, "lines", "{0} lines", "{0} líneas"},
    {Sentence::kNotCheckedPrinted, "not_checked_printed",
     "not checked: buscar printed, as told under \"{0}\".",
     "no se revisó: buscar escribió, como se explica en \"{0}\"."},
    {Sentence::kWrongAnswer, "wrong_answer",
     "on case '{0}' (n = {1}), buscar returned {2} where the first zero-sum "
     "subset is {3}: {4}",
     "en el caso '{0}' (n = {1}), buscar retornó {2} donde el primer "
     "subconjunto de suma cero es {3}: {4}"},
    {Sentence::kWantNone, "want_none", "none (answer 0)",
     "ninguno (respuesta 0)"},
    {Sentence::kWantMask, "want_mask", "mask {0}", "la máscara {0}"},
    {Sentence::kLostMasks, "lost_masks",
     "its ranges lose masks: with the only solution at one mask from 0x1 to "
     "{0}, buscar missed it at {1}; check that the ranges together "
     "hold every mask from 1 to 2^n - 1, the last one ending at 2^n - 1.",
     "sus rangos pierden máscaras: con la única solución en una máscara de "
     "0x1 a {0}, buscar no la encontró en {1}; revise que los rangos "
     "juntos contengan todas las máscaras de 1 a 2^n - 1, y que el último "
     "termine en 2^n - 1."},
    {Sentence::kZeroReplaced, "zero_replaced",
     "a 0 replaced a real answer: buscar is right when every range holds a "
     "solution and wrong when some range finds none; of the eight answers, "
     "keep the smallest one that is not 0.",
     "un 0 reemplazó una respuesta real: buscar acierta cuando todos los "
     "rangos tienen una solución y falla cuando alguno no encuentra "
     "ninguna; de las ocho respuestas, quédese con la menor que no sea 0."},
    {Sentence::kLaterReplaced, "later_replaced",
     "a later answer replaced an earlier one; of the eight answers, keep "
     "the smallest one that is not 0.",
     "una respuesta posterior reemplazó a una anterior; de las ocho "
     "respuestas, quédese con la menor que no sea 0."},
    {Sentence::kFirstKept, "first_kept",
     "with its workers ending one at a time, from the last range to the "
     "first, buscar kept an answer found earlier over the smaller one found "
     "later; of the eight answers, keep the smallest one that is not 0, "
     "whatever the order in which the workers end.",
     "con sus threads terminando de a uno, del último rango al primero, "
     "buscar se quedó con una respuesta encontrada antes en lugar de la "
     "menor encontrada después; de las ocho respuestas, quédese con la menor "
     "que no sea 0, sea cual sea el orden en que terminen los threads."},
    {Sentence::kFoldsCollided, "folds_collided",
     "with two workers ending at the same moment, buscar lost the smaller "
     "of their answers, which it keeps when they end one at a time: one "
     "worker stored its larger answer over the other's smaller one, as a "
     "load, a comparison and a store of one shared answer do when two "
     "workers run them at once, atomics or not; update a shared answer with "
     "a compare-and-swap loop or under a mutex, or keep one answer per "
     "worker and combine them after the joins.",
     "con dos threads terminando en el mismo momento, buscar perdió la menor "
     "de sus respuestas, que conserva cuando terminan de a uno: un thread "
     "guardó su respuesta mayor sobre la menor del otro, como hacen una "
     "lectura, una comparación y una escritura de una respuesta compartida "
     "cuando dos threads las ejecutan a la vez, sean atómicas o no; "
     "actualice una respuesta compartida con un ciclo de compare-and-swap o "
     "bajo un mutex, o guarde una respuesta por thread y combínelas después "
     "de los joins."},
    {Sentence::kReadBeforeJoin, "read_before_join",
     "buscar read a worker's answer before joining that worker: when each "
     "worker runs only once it is joined the answer is lost, and when each "
     "one ends before its start returns it is right; read each answer only "
     "after its pthread_join.",
     "buscar leyó la respuesta de un thread antes de hacerle join: cuando "
     "cada thread corre solo al hacerle join la respuesta se pierde, y "
     "cuando cada uno termina antes de que su creación retorne es correcta; "
     "lea cada respuesta solo después de su pthread_join."},
    {Sentence::kSharedRecord, "shared_record",
     "{0} of the workers were handed the same argument; give each worker a "
     "record of its own, not the address of a variable that the start loop "
     "changes.",
     "{0} de los threads recibieron el mismo argumento; dé a cada thread un "
     "registro propio, no la dirección de una variable que el ciclo de "
     "creación cambia."},
    {Sentence::kBitsBeyond, "bits_beyond",
     "that mask has bits set at n or above, which select no value; the last "
     "range must end at 2^n - 1.",
     "esa máscara tiene bits en n o más arriba, que no eligen ningún valor; "
     "el último rango debe terminar en 2^n - 1."},
    {Sentence::kNegativeN, "negative_n",
     "a negative n stands for no values at all, as search/buscar.h says: "
     "there is no candidate to scan, and the answer is 0.",
     "un n negativo significa ningún valor, como dice search/buscar.h: no "
     "hay candidatos que recorrer, y la respuesta es 0."},
    {Sentence::kAbove64, "above_64",
     "above 64 values only the first 64 can be selected, as "
     "search/buscar.h says: scan the masks of those 64, 1 to 2^64 - 1, and "
     "never shift by n or read past a[63].",
     "con más de 64 valores solo se pueden elegir los primeros 64, como "
     "dice search/buscar.h: recorra las máscaras de esos 64, de 1 a "
     "2^64 - 1, y nunca desplace en n ni lea más allá de a[63]."},
    {Sentence::kSum32, "sum_32",
     "that subset sums to {0}, which is 0 only in its low 32 bits; add the "
     "values in 64 bits.",
     "ese subconjunto suma {0}, que es 0 solo en sus 32 bits bajos; sume los "
     "valores en 64 bits."},
    {Sentence::kBadSum, "bad_sum",
     "that subset sums to {0}, not 0; check how the sum of a mask is "
     "computed.",
     "ese subconjunto suma {0}, no 0; revise cómo se calcula la suma de una "
     "máscara."},
    {Sentence::kUnexplained, "unexplained",
     "compare how the workers scan their ranges and how their answers are "
     "combined with a plain scan of 1 ... 2^n - 1.",
     "compare cómo recorren sus rangos los threads y cómo se combinan sus "
     "respuestas con un recorrido simple de 1 ... 2^n - 1."},
    {Sentence::kTooManyStarts, "too_many_starts",
     "buscar asked for {0} thread starts in one call, where eight are "
     "enough; start each worker once, and after a failed start start no "
     "other: join those already started and scan every mask in the calling "
     "thread.",
     "buscar pidió {0} creaciones de threads en una sola llamada, donde "
     "bastan ocho; cree cada thread una vez, y después de una creación "
     "fallida no cree otro: haga join de los ya creados y recorra todas las "
     "máscaras en el thread que llama."},
    {Sentence::kStartCount, "start_count",
     "buscar started {0} POSIX threads (pthread_create) where it must start "
     "eight, one per range, whatever the number of processors.",
     "buscar creó {0} threads POSIX (pthread_create) donde debe crear ocho, "
     "uno por rango, sea cual sea el número de procesadores."},
    {Sentence::kStartCountNoValues, "start_count_no_values",
     "buscar started {0} POSIX threads (pthread_create) where it must start "
     "eight even with no values (n = 0, or n below 0): the eight ranges are "
     "then empty, but search/buscar.h asks for the eight workers, started "
     "and joined, on every call; do not return before starting them.",
     "buscar creó {0} threads POSIX (pthread_create) donde debe crear ocho "
     "aun sin valores (n = 0, o n menor que 0): los ocho rangos quedan "
     "vacíos, pero search/buscar.h pide los ocho threads, creados y con su "
     "join, en cada llamada; no retorne antes de crearlos."},
    {Sentence::kJoinedEarly, "joined_early",
     "worker {0} was started only after worker {1} had been joined, so the "
     "workers never ran at the same time; start all eight before you join "
     "the first.",
     "el thread {0} se creó solo después del join del thread {1}, así que "
     "los threads nunca corrieron a la vez; cree los ocho antes del primer "
     "join."},
    {Sentence::kStrayJoin, "stray_join",
     "buscar joined a thread that it had not started (or one that it had "
     "already joined); join each thread that you start exactly once, and "
     "never the handle of a start that failed.",
     "buscar hizo join de un thread que no había creado (o de uno ya "
     "esperado); haga join de cada thread creado exactamente una vez, y "
     "nunca del identificador de una creación fallida."},
    {Sentence::kNeverJoined, "never_joined",
     "worker {0} was never joined: buscar returned while it could still be "
     "running; join every thread that you start before you return.",
     "al thread {0} nunca se le hizo join: buscar retornó mientras podía "
     "seguir corriendo; haga join de cada thread creado antes de retornar."},
    {Sentence::kLiveThreads, "live_threads",
     "{0} threads of buscar's were still running after it returned, started "
     "some other way than pthread_create; start the eight workers with "
     "pthread_create and join each before you return.",
     "{0} threads de buscar seguían corriendo después de que retornó, "
     "creados de otra forma que con pthread_create; cree los ocho threads "
     "con pthread_create y haga join de cada uno antes de retornar."},
    {Sentence::kSerial, "serial",
     "buscar is serial: it started no thread (pthread_create) in any call, "
     "and scanned the masks in the calling thread alone; start eight POSIX "
     "threads with pthread_create on every call, one per range, and join "
     "each before you return.",
     "buscar es serial: no creó ningún thread (pthread_create) en ninguna "
     "llamada, y recorrió las máscaras solo en el thread que llama; cree "
     "ocho threads POSIX con pthread_create en cada llamada, uno por rango, "
     "y haga join de cada uno antes de retornar."},
    {Sentence::kRangeOwnOnlyHeld, "range_own_only_held",
     "with the only solution {1} in the range of worker {0}, buscar lost it "
     "when the body of start {0} was never run and the judge held the "
     "workers until their joins, but still returned {1} when they ran free: "
     "when its workers run as in a real run, another thread, or buscar "
     "itself, scans worker {0}'s range; each of the eight workers must scan "
     "its own range, and only it, however its threads are paced.",
     "con la única solución {1} en el rango del thread {0}, buscar la perdió "
     "cuando la función del thread {0} no se ejecutó y el juez retuvo los "
     "threads hasta su join, pero igual retornó {1} cuando corrieron libres: "
     "cuando sus threads corren como en una ejecución real, otro thread, o "
     "buscar mismo, recorre el rango del thread {0}; cada uno de los ocho "
     "threads debe recorrer su propio rango, y solo él, sea cual sea el ritmo "
     "de sus threads."},
    {Sentence::kRangeNotOwn, "range_not_own",
     "with the only solution {1} in the range of worker {0}, buscar still "
     "returned {1} whichever one of its eight starts had its body never "
     "run: more than one thread, or buscar itself, scanned worker {0}'s "
     "range; each of the eight workers must scan its own range, and only "
     "it.",
     "con la única solución {1} en el rango del thread {0}, buscar retornó "
     "igual {1} fuera cual fuera el thread creado sin ejecutar su función: "
     "más de un thread, o buscar mismo, recorrió el rango del thread {0}; "
     "cada uno de los ocho threads debe recorrer su propio rango, y solo "
     "él."},
    {Sentence::kRangeNotBound, "range_not_bound",
     "with the only solution {1} in the range of worker {0}, buscar missed "
     "it when the body of its start {2} (counted from 0, in the order of "
     "the starts) never ran, and missed it too when that of start {3} never "
     "ran: which thread scans a range is settled only as "
     "the threads run (a counter that any thread may take its range from, "
     "say), so the ranges are not bound to their threads before they run; "
     "hand each thread its range in what its start gives it.",
     "con la única solución {1} en el rango del thread {0}, buscar no la "
     "encontró cuando la función del thread creado en el lugar {2} no se "
     "ejecutó, y tampoco cuando no se ejecutó la del creado en el lugar "
     "{3}: qué thread recorre un rango se decide recién mientras los "
     "threads corren (un contador del que cualquier thread toma su rango, "
     "por ejemplo), así que los rangos no están ligados a sus threads antes "
     "de que corran; entregue a cada thread su rango en lo que recibe al "
     "crearlo."},
    {Sentence::kRangeShared, "range_shared",
     "buscar missed both the only solution in the range of worker {0} and "
     "that in the range of worker {1} when the body of its start {2} "
     "(counted from 0, in the order of the starts) never ran: "
     "one thread scanned both ranges; each of the eight workers must scan "
     "its own range, and only it.",
     "buscar no encontró ni la única solución en el rango del thread {0} ni "
     "la del rango del thread {1} cuando la función del thread creado en el "
     "lugar {2} no se ejecutó: un solo thread recorrió ambos rangos; cada "
     "uno de los ocho threads debe recorrer su propio rango, y solo él."},
    {Sentence::kFailedStartWrong, "failed_start_wrong",
     "when the start of worker {0} failed, buscar returned {1} instead of "
     "{2}; after a failed start, join the workers already started and scan "
     "all masks 1 to 2^n - 1 in the calling thread.",
     "cuando falló la creación del thread {0}, buscar retornó {1} en vez de "
     "{2}; después de una creación fallida, haga join de los threads ya "
     "creados y recorra todas las máscaras de 1 a 2^n - 1 en el thread que "
     "llama."},
    {Sentence::kFailedStartWhen, "failed_start_when",
     "when the start of worker {0} failed, {1}",
     "cuando falló la creación del thread {0}, {1}"},
    {Sentence::kAfterFailedStarts, "after_failed_starts",
     "a call after the failed starts went wrong where the same call before "
     "them went right; keep nothing from one call to the next.",
     "una llamada después de las creaciones fallidas salió mal donde la "
     "misma llamada antes de ellas salió bien; no guarde nada de una "
     "llamada a la siguiente."},
    {Sentence::kRace, "race",
     "ThreadSanitizer found a data race during case '{0}' (n = {1}); read "
     "each worker's answer only after joining it, and give each worker a "
     "record of its own. Its report:",
     "ThreadSanitizer encontró una carrera de datos durante el caso '{0}' "
     "(n = {1}); lea la respuesta de cada thread solo después de su join, y "
     "dé a cada thread un registro propio. Su informe:"},
    {Sentence::kMemoryFault, "memory_fault",
     "AddressSanitizer or UndefinedBehaviorSanitizer found a fault during "
     "case '{0}' (n = {1}). Its report:",
     "AddressSanitizer o UndefinedBehaviorSanitizer encontró una falla "
     "durante el caso '{0}' (n = {1}). Su informe:"},
    {Sentence::kLeak, "leak",
     "after case '{0}' (n = {1}), LeakSanitizer found {2} bytes that buscar "
     "had allocated and that nothing points to any more, so that they can "
     "never be freed; free, before buscar returns, everything that the call "
     "allocates. Its report:",
     "después del caso '{0}' (n = {1}), LeakSanitizer encontró {2} bytes que "
     "buscar había reservado y a los que ya nada apunta, así que nunca "
     "podrán liberarse; libere, antes de que buscar retorne, todo lo que la "
     "llamada reserva. Su informe:"},
    {Sentence::kLeakSome, "leak_some",
     "after case '{0}' (n = {1}), LeakSanitizer found memory that buscar had "
     "allocated and that nothing points to any more, so that it can never "
     "be freed; free, before buscar returns, everything that the call "
     "allocates. Its report:",
     "después del caso '{0}' (n = {1}), LeakSanitizer encontró memoria que "
     "buscar había reservado y a la que ya nada apunta, así que nunca podrá "
     "liberarse; libere, antes de que buscar retorne, todo lo que la llamada "
     "reserva. Su informe:"},
    {Sentence::kLeakGrowth, "leak_growth",
     "over {0} calls of case '{1}' (n = {2}), after {3} calls to warm up, the "
     "resident memory of buscar's process, built without sanitizers, grew by "
     "{4} KiB, from {5} KiB to {6} KiB: the calls keep memory that they "
     "allocate; free, before buscar returns, everything that the call "
     "allocates.",
     "en {0} llamadas del caso '{1}' (n = {2}), tras {3} llamadas de "
     "calentamiento, la memoria residente del proceso de buscar, compilado "
     "sin sanitizers, creció {4} KiB, de {5} KiB a {6} KiB: las llamadas "
     "conservan memoria que reservan; libere, antes de que buscar retorne, "
     "todo lo que la llamada reserva."},
    {Sentence::kReportLost, "report_lost",
     "buscar closed the descriptor on which {2} reports to the judge "
     "(descriptor 5), or put another file in its place, during case '{0}' "
     "(n = {1}): no word came on it after the call, so whatever the "
     "sanitizer found was lost, and the check cannot pass; close only what "
     "buscar itself opened.",
     "buscar cerró el descriptor por el que {2} informa al juez (el "
     "descriptor 5), o puso otro archivo en su lugar, durante el caso '{0}' "
     "(n = {1}): después de la llamada no llegó nada por él, así que se "
     "perdió lo que el sanitizer haya encontrado, y la prueba no puede "
     "aprobarse; cierre solo lo que buscar mismo abrió."},
    {Sentence::kReportLostEnded, "report_lost_ended",
     "buscar closed the descriptor on which {2} reports to the judge "
     "(descriptor 5), or put another file in its place, during case '{0}' "
     "(n = {1}): its process ended with status 66, as the sanitizer ends it "
     "once it has found a fault, and no report came (unless buscar itself "
     "ended it with that status); close only what buscar itself opened.",
     "buscar cerró el descriptor por el que {2} informa al juez (el "
     "descriptor 5), o puso otro archivo en su lugar, durante el caso '{0}' "
     "(n = {1}): su proceso terminó con estado 66, como lo termina el "
     "sanitizer cuando encuentra una falla, y no llegó ningún informe (salvo "
     "que buscar mismo lo terminara con ese estado); cierre solo lo que "
     "buscar mismo abrió."},
    {Sentence::kSanitizerMissing, "sanitizer_missing",
     "this compiler cannot build the routine under {0}, so this check is "
     "skipped.",
     "este compilador no puede construir la rutina con {0}, así que esta "
     "prueba se omite."},
    {Sentence::kTimedNotJudged, "timed_not_judged",
     "eight plain scans at once ran only {0} times as fast as "
     "one alone on {1}, all that the judge may use now, and a "
     "speedup of {2} needs at least {3}; this says nothing about the "
     "routine: free the processors (close what else runs, or give the judge "
     "processors of its own) and run the check again.",
     "ocho recorridos simples a la vez corrieron solo {0} veces "
     "más rápido que uno solo en {1}, todo lo que el juez puede usar "
     "ahora, y un speedup de {2} necesita al menos {3}; esto no dice nada de "
     "la rutina: libere los procesadores (cierre lo demás que corre, o dé al "
     "juez procesadores propios) y repita la prueba."},
    {Sentence::kNoRuntime, "no_runtime",
     "{0} could not start on this machine, so this check was not judged "
     "(the routine's code never ran): {1}. Run the check again where it can "
     "start; when its runtime cannot map its memory, lower the address "
     "randomisation (sudo sysctl vm.mmap_rnd_bits=28) or run the judge "
     "under setarch -R.",
     "{0} no pudo iniciarse en esta máquina, así que esta prueba no se "
     "juzgó (el código de la rutina nunca corrió): {1}. Corra la prueba de "
     "nuevo donde pueda iniciarse; si su runtime no puede mapear su "
     "memoria, baje la aleatorización de direcciones (sudo sysctl "
     "vm.mmap_rnd_bits=28) o corra el juez con setarch -R."},
    {Sentence::kProbeSilent, "probe_silent",
     "its runtime said nothing and did not come up",
     "su runtime no dijo nada y no se inició"},
    {Sentence::kParallelismSeed, "parallelism_seed",
     "parallelism: values drawn with seed {0} (replay with BUSCAR_SEED={0} "
     "in front of the command).",
     "paralelismo: valores sorteados con la semilla {0} (repita con "
     "BUSCAR_SEED={0} delante de la orden)."},
    {Sentence::kParallelismWrong, "parallelism_wrong",
     "on {0} values drawn for timing (seed {1}), {2}buscar returned {3} "
     "where the first zero-sum subset is {4}; it must give the right answer "
     "whatever the values.",
     "con {0} valores sorteados para medir el tiempo (semilla {1}), {2}"
     "buscar retornó {3} donde el primer subconjunto de suma cero es {4}; "
     "debe dar la respuesta correcta sean cuales sean los valores."},
    {Sentence::kParallelismSlow, "parallelism_slow",
     "with its threads buscar took {0} ms on {1} values drawn at random "
     "(seed {2}) and used {3} ms of processor time in them, against {4} ms "
     "for the reference search (speedup {5}, where at least {6} is needed "
     "of workers that run at the same time): its workers did not run at the "
     "same time; look for a join inside the start loop, a lock held while "
     "scanning, or one range that holds most of the work.",
     "con sus threads buscar demoró {0} ms con {1} valores sorteados "
     "(semilla {2}) y usó {3} ms de procesador en ellos, contra {4} ms de la "
     "búsqueda de referencia (speedup {5}, donde se necesita al menos {6} "
     "de threads que corran a la vez): sus threads no corrieron a la vez; "
     "busque un join dentro del ciclo de creación, un lock tomado durante el "
     "recorrido, o un rango con casi todo el trabajo."},
    {Sentence::kParallelismSlowScan, "parallelism_slow_scan",
     "with its threads buscar took {0} ms on {1} values drawn at random "
     "(seed {2}); its workers did run at the same time ({3} ms of processor "
     "time in those {0} ms), but their scan takes {4} ns of processor time "
     "per mask where the reference search takes {5} ns, more than a third "
     "slower, so its speedup against the reference is only {6} where {7} is "
     "needed: look at the work that the loop does for each mask (how the sum "
     "of a mask is taken, how a bit is tested, what is written at every "
     "step).",
     "con sus threads buscar demoró {0} ms con {1} valores sorteados "
     "(semilla {2}); sus threads sí corrieron a la vez ({3} ms de procesador "
     "en esos {0} ms), pero su recorrido toma {4} ns de procesador por "
     "máscara donde la búsqueda de referencia toma {5} ns, más de un tercio "
     "más lento, así que su speedup contra la referencia es solo {6} donde "
     "se necesita {7}: revise el trabajo que hace el ciclo por cada máscara "
     "(cómo se toma la suma de una máscara, cómo se prueba un bit, qué se "
     "escribe en cada paso)."},
    {Sentence::kOwnScanNoWork, "own_scan_no_work",
     "with every thread start failing, buscar used {0} ms of processor time "
     "on {1} values and {2} ms on {3}, a growth of {4} times, where a scan "
     "of every mask takes about 4 times as long with two values more, and "
     "at least {5} ms on {1} values: it did not scan them; when a thread "
     "cannot be started, buscar must join the ones it started and scan "
     "every mask in the calling thread.",
     "con todas las creaciones de threads fallidas, buscar usó {0} ms de "
     "procesador con {1} valores y {2} ms con {3}, un crecimiento de {4} "
     "veces, donde un recorrido de todas las máscaras demora unas 4 veces "
     "más con dos valores más, y al menos {5} ms con {1} valores: no las "
     "recorrió; cuando no se puede crear un thread, buscar debe hacer join "
     "de los que creó y recorrer todas las máscaras en el thread que llama."},
    {Sentence::kOwnScanParallel, "own_scan_parallel",
     "with every thread start failing, buscar used {0} ms of processor time "
     "in {1} ms, on {2} threads at once, though no pthread_create "
     "succeeded: it worked on threads started by other means; the exercise "
     "asks for the work on the threads that pthread_create starts, and for a "
     "scan in the calling thread when they cannot be started.",
     "con todas las creaciones de threads fallidas, buscar usó {0} ms de "
     "procesador en {1} ms, en {2} threads a la vez, aunque ningún "
     "pthread_create tuvo éxito: trabajó en threads creados por otros "
     "medios; el ejercicio pide el trabajo en los threads que crea "
     "pthread_create, y un recorrido en el thread que llama cuando no se "
     "pueden crear."},
    {Sentence::kOtherThreads, "other_threads",
     "in a call with its threads, {0} threads of buscar's process worked, "
     "where eight workers and the calling thread are all that may: it "
     "worked on threads started other than by pthread_create; the exercise "
     "asks for the eight workers that pthread_create starts.",
     "en una llamada con sus threads, trabajaron {0} threads del proceso de "
     "buscar, donde solo pueden los ocho threads y el que llama: trabajó en "
     "threads creados por otros medios que pthread_create; el ejercicio "
     "pide los ocho threads que crea pthread_create."},
    {Sentence::kThreadsNoGrowth, "threads_no_growth",
     "with its threads buscar used {0} ms of processor time on {1} values "
     "drawn at random (seed {2}) and {3} ms on {4}, a growth of {5} times, "
     "where a scan of every mask takes about 4 times as long with two "
     "values more, and at least {6} ms on {1} values: its threads did not "
     "scan the masks, and a speedup that skips the scan is not the "
     "exercise's; each worker must test every mask of its range.",
     "con sus threads buscar usó {0} ms de procesador con {1} valores "
     "sorteados (semilla {2}) y {3} ms con {4}, un crecimiento de {5} "
     "veces, donde un recorrido de todas las máscaras demora unas 4 veces "
     "más con dos valores más, y al menos {6} ms con {1} valores: sus "
     "threads no recorrieron las máscaras, y un speedup que se salta el "
     "recorrido no es el del ejercicio; cada thread debe probar cada "
     "máscara de su rango."},
    {Sentence::kTooLittleWork, "too_little_work",
     "with its threads buscar used only {0} ms of processor time in a call "
     "on {1} values drawn at random (seed {2}) whose first solution lies in "
     "the upper half of the masks, where it uses {3} ms on as many without "
     "one: it did not scan for that solution, and a speedup that skips the "
     "scan is not the exercise's; each worker must test every mask of its "
     "range, up to the first solution in it.",
     "con sus threads buscar usó solo {0} ms de procesador en una llamada "
     "con {1} valores sorteados (semilla {2}) cuya primera solución está en "
     "la mitad superior de las máscaras, donde usa {3} ms con otros tantos "
     "sin solución: no recorrió las máscaras hasta esa solución, y un "
     "speedup que se salta el recorrido no es el del ejercicio; cada thread "
     "debe probar cada máscara de su rango, hasta la primera solución en "
     "él."},
    {Sentence::kOneThreadWorked, "one_thread_worked",
     "in a call with its threads, one thread did {0}% of the work of "
     "buscar's process, as the processor times show: the workers did not "
     "share the scan; give each of the eight workers its own range, and let "
     "the calling thread only start, join and combine.",
     "en una llamada con sus threads, un solo thread hizo el {0}% del "
     "trabajo del proceso de buscar, según los tiempos de procesador: los "
     "threads no se repartieron el recorrido; dé a cada uno de los ocho "
     "threads su propio rango, y deje al thread que llama solo crear, hacer "
     "join y combinar."},
    {Sentence::kSerialWorked, "serial_worked",
     "buscar is serial: in every call with its threads, the calling thread "
     "alone did the work of buscar's process, as the processor times show, "
     "so it cannot be faster than its own scan; start eight workers with "
     "pthread_create, each on a range of its own.",
     "buscar es serial: en cada llamada con sus threads, solo el thread que "
     "llama hizo el trabajo del proceso de buscar, según los tiempos de "
     "procesador, así que no puede ser más rápida que su propio recorrido; "
     "cree ocho threads con pthread_create, cada uno con un rango propio."},
    {Sentence::kTasksUnread, "tasks_unread",
     "during a call on {0} values (seed {1}) the judge could not read the "
     "threads of buscar's process from the kernel, so it cannot tell which "
     "thread scanned which range; check again, and tell the teacher if this "
     "repeats.",
     "durante una llamada con {0} valores (semilla {1}) el juez no pudo leer "
     "del kernel los threads del proceso de buscar, así que no puede saber "
     "qué thread recorrió qué rango; revise de nuevo, y avise al profesor si "
     "se repite."},
    {Sentence::kThreadsOutlived, "threads_outlived",
     "{0} threads that buscar started in a call on {1} values (seed {2}) "
     "were still alive after it had returned, as the kernel shows them: "
     "join every thread that buscar starts before it returns, with "
     "pthread_join.",
     "{0} threads que buscar creó en una llamada con {1} valores (semilla "
     "{2}) seguían vivos después de que retornó, según el kernel: haga join "
     "de cada thread que buscar crea antes de retornar, con pthread_join."},
    {Sentence::kTimedThreadCount, "timed_thread_count",
     "in a call on {0} values (seed {1}) whose thread starts all succeeded, "
     "{2} threads besides the calling one ran, as the kernel shows them, "
     "where buscar must start eight, one for each range.",
     "en una llamada con {0} valores (semilla {1}) en que todas las "
     "creaciones de threads tuvieron éxito, corrieron {2} threads además "
     "del que llama, según el kernel, donde buscar debe crear ocho, uno "
     "para cada rango."},
    {Sentence::kIdleWorker, "idle_worker",
     "in a call on {0} values (seed {1}), {2}one of buscar's threads used "
     "only {3}% of an eighth of the process's processor time, as the kernel "
     "shows it, where each of the eight threads scans a range of its own, an "
     "eighth of the masks: give every worker its own range, fixed before it "
     "starts.",
     "en una llamada con {0} valores (semilla {1}), {2}uno de los threads "
     "de buscar usó solo el {3}% de un octavo del tiempo de procesador del "
     "proceso, según el kernel, donde cada uno de los ocho threads recorre "
     "un rango propio, un octavo de las máscaras: dé a cada thread su propio "
     "rango, fijado antes de que parta."},
    {Sentence::kBusyWorker, "busy_worker",
     "in a call on {0} values (seed {1}), {2}one of buscar's threads used "
     "{3} times an eighth of the process's processor time, as the kernel "
     "shows it: it scanned the ranges of others; bind each range to the "
     "thread started for it, before the thread runs.",
     "en una llamada con {0} valores (semilla {1}), {2}uno de los threads "
     "de buscar usó {3} veces un octavo del tiempo de procesador del "
     "proceso, según el kernel: recorrió los rangos de otros; asigne cada "
     "rango al thread creado para él, antes de que ese thread corra."},
    {Sentence::kCallerIdle, "caller_idle",
     "in a call on {0} values (seed {1}) where thread start {2} (counted "
     "from 0) failed, the calling thread used only {3}% of an eighth of the "
     "process's processor time, as the kernel shows it: the range of a "
     "failed start must be scanned by the thread that called buscar, not "
     "by a worker.",
     "en una llamada con {0} valores (semilla {1}) en que falló la creación "
     "de thread {2} (contando desde 0), el thread que llama usó solo el {3}% "
     "de un octavo del tiempo de procesador del proceso, según el kernel: "
     "el rango de una creación fallida lo debe recorrer el thread que llamó "
     "a buscar, no un thread creado."},
    {Sentence::kCallerNotAlone, "caller_not_alone",
     "with every thread start failing, in a call on {0} values (seed {1}), "
     "the calling thread did only {2}% of the work of buscar's process, as "
     "the kernel shows it: when no thread starts, buscar scans in the "
     "calling thread.",
     "con todas las creaciones de threads fallidas, en una llamada con {0} "
     "valores (semilla {1}), el thread que llama hizo solo el {2}% del "
     "trabajo del proceso de buscar, según el kernel: si no se crea ningún "
     "thread, buscar recorre en el thread que llama."},
    {Sentence::kOtherProcesses, "other_processes",
     "during a timed call on {1} values (seed {2}), {0} ms of processor "
     "time went to processes other than buscar's own: the work must be done "
     "by the threads of buscar's process, not by other programs or "
     "processes that it starts.",
     "durante una llamada medida con {1} valores (semilla {2}), {0} ms de "
     "procesador fueron a procesos distintos del de buscar: el trabajo deben "
     "hacerlo los threads del proceso de buscar, no otros programas o "
     "procesos que cree."},
    {Sentence::kParallelismSpeeds, "parallelism_speeds",
     "per mask: {0} ns with its threads, {1} ns for its own scan, {2} ns for "
     "the reference search; {3} ms of processor time in {4} ms of wall time "
     "with its threads, {5} ms of processor time in {6} ms of wall time for "
     "its own scan, on {7}.",
     "por máscara: {0} ns con sus threads, {1} ns en su propio recorrido, "
     "{2} ns en la búsqueda de referencia; {3} ms de tiempo de procesador en "
     "{4} ms de tiempo real con sus threads, {5} ms de tiempo de procesador "
     "en {6} ms de tiempo real en su propio recorrido, en {7}."},
    {Sentence::kParallelismGrowth, "parallelism_growth",
     "from {0} values to {1}, the processor time grew {2} times for its own "
     "scan; from {3} values to {4}, {5} times with its threads; a scan of "
     "every mask grows {6} times.",
     "de {0} valores a {1}, el tiempo de procesador creció {2} veces en su "
     "propio recorrido; de {3} valores a {4}, {5} veces con sus threads; un "
     "recorrido de todas las máscaras crece {6} veces."},
    {Sentence::kOneProcessor, "one_processor", "one processor",
     "un procesador"},
    {Sentence::kOneProcessorOnly, "one_processor_only",
     "This machine gives the judge one processor; the timed part needs two "
     "or more.",
     "Esta máquina da al juez un procesador; la parte medida necesita dos o "
     "más."},
    {Sentence::kNotJudgedAsTold, "not_judged_as_told",
     "not judged, as told under \"{0}\".",
     "no se juzgó, como se explica en \"{0}\"."},
    {Sentence::kProcessors, "processors", "{0} processors", "{0} procesadores"},
    {Sentence::kParallelismOk, "parallelism_ok",
     "speedup {0} against its own scan and {1} against the reference search "
     "(seed {2}).",
     "speedup {0} contra su propio recorrido y {1} contra la búsqueda de "
     "referencia (semilla {2})."},
    {Sentence::kNotRun, "not_run", "not run, since buscar already failed: {0}",
     "no se corrió, pues buscar ya falló: {0}"},
    {Sentence::kProgramOk, "program_ok",
     "the program's three tests pass; test 2's speedup is {0}.",
     "los tres tests del programa pasan; el speedup del test 2 es {0}."},
    {Sentence::kProgramFailed, "program_failed",
     "the program failed with status {0}: \"{1}\"",
     "el programa falló con estado {0}: \"{1}\""},
    {Sentence::kProgramOutput, "program_output",
     "the program ended with status {0}, but its output differs from a "
     "passing run's at line {1}: \"{2}\" where a passing run has \"{3}\"; "
     "buscar must print nothing and return its answer.",
     "el programa terminó con estado {0}, pero su salida difiere de la de "
     "una ejecución correcta en la línea {1}: \"{2}\" donde una ejecución "
     "correcta tiene \"{3}\"; buscar no debe escribir nada y debe retornar "
     "su respuesta."},
    {Sentence::kProgramDiffers, "program_differs",
     "the program ended with status {0}, and its output differs from a "
     "passing run's at line {1}: \"{2}\" where a passing run has \"{3}\".",
     "el programa terminó con estado {0}, y su salida difiere de la de una "
     "ejecución correcta en la línea {1}: \"{2}\" donde una ejecución "
     "correcta tiene \"{3}\"."},
    {Sentence::kProgramWrongAnswer, "program_wrong_answer",
     "the program's third test found buscar's answer wrong (status {0}): it "
     "shows buscar's subset as \"{1}\" where the first zero-sum subset is "
     "\"{2}\".",
     "el tercer test del programa encontró incorrecta la respuesta de buscar "
     "(estado {0}): muestra el subconjunto de buscar como \"{1}\" donde el "
     "primer subconjunto de suma cero es \"{2}\"."},
    {Sentence::kProgramTimedOut, "program_timed_out",
     "the program did not end within {0} s.",
     "el programa no terminó en {0} s."},
    {Sentence::kProgramSignal, "program_signal",
     "the program was killed by signal {0} ({1}).",
     "el programa murió por la señal {0} ({1})."},
    {Sentence::kProgramHungAgain, "program_hung_again",
     "not checked: the program did not end within {0} s, as buscar did not "
     "return in time under \"{1}\".",
     "no se revisó: el programa no terminó en {0} s, como buscar no retornó "
     "a tiempo en \"{1}\"."},
    {Sentence::kProgramCrashedAgain, "program_crashed_again",
     "not checked: the program was killed by signal {0} ({1}), as buscar "
     "crashed under \"{2}\".",
     "no se revisó: el programa murió por la señal {0} ({1}), como buscar se "
     "cayó en \"{2}\"."},
    {Sentence::kProgramUnread, "program_unread",
     "the judge could not read the threads of the program's process from "
     "the kernel during its second test, so it cannot tell whether buscar "
     "scanned with its threads there; check again, and tell the teacher if "
     "this repeats.",
     "el juez no pudo leer del kernel los threads del proceso del programa "
     "durante su segundo test, así que no puede saber si buscar recorrió "
     "con sus threads allí; revise de nuevo, y avise al profesor si se "
     "repite."},
    {Sentence::kProgramSerial, "program_serial",
     "in the program's second test (26 values), no call of buscar had eight "
     "threads doing the work, as the kernel shows the program's process: "
     "{0} threads besides the main one used {1} ms of processor time in all, "
     "where buscar's own threads used {2} ms on 26 values in the judge's "
     "calls; buscar must scan with its eight threads wherever it is called.",
     "en el segundo test del programa (26 valores), ninguna llamada de "
     "buscar tuvo ocho threads haciendo el trabajo, según el kernel muestra "
     "el proceso del programa: {0} threads además del principal usaron "
     "{1} ms de procesador en total, donde los threads de buscar usaron "
     "{2} ms con 26 valores en las llamadas del juez; buscar debe recorrer "
     "con sus ocho threads dondequiera que se la llame."},
    {Sentence::kProgramUneven, "program_uneven",
     "in the program's second test (26 values), one of buscar's threads "
     "used {0}% of an eighth of the call's processor time, as the kernel "
     "shows the program's process, where each of the eight threads scans a "
     "range of its own, an eighth of the masks.",
     "en el segundo test del programa (26 valores), uno de los threads de "
     "buscar usó el {0}% de un octavo del tiempo de procesador de la "
     "llamada, según el kernel muestra el proceso del programa, donde cada "
     "uno de los ocho threads recorre un rango propio, un octavo de las "
     "máscaras."},
    {Sentence::kProgramImpossible, "program_impossible",
     "the program's test 2 printed a speedup of {0}, where eight workers on "
     "{1} reach at most {2}: buscar did not scan the masks that "
     "the test gave it.",
     "el test 2 del programa mostró un speedup de {0}, donde ocho threads en "
     "{1} llegan a lo más a {2}: buscar no recorrió las "
     "máscaras que le dio el test."},
    {Sentence::kProgramImpossibleOwn, "program_impossible_own",
     "the program's test 2 printed a speedup of {0} against the reference "
     "search, where eight workers on {1} reach at most {2} against a scan as "
     "costly per mask as buscar's workers, which used at least {3} ns of "
     "processor time per mask where the reference takes {4}: at most {5} "
     "against the reference; buscar did not scan the masks that the test "
     "gave it.",
     "el test 2 del programa mostró un speedup de {0} contra la búsqueda de "
     "referencia, donde ocho threads en {1} llegan a lo más a {2} contra un "
     "recorrido tan costoso por máscara como el de los threads de buscar, "
     "que usaron al menos {3} ns de procesador por máscara donde la "
     "referencia toma {4}: a lo más {5} contra la referencia; buscar no "
     "recorrió las máscaras que le dio el test."},
    {Sentence::kRetry, "retry",
     "{0}: a speed figure missed on a busy moment, perhaps; trying again "
     "({1} of {2}).",
     "{0}: quizás una cifra de velocidad falló por un momento de carga; se "
     "intenta de nuevo ({1} de {2})."},
    {Sentence::kCheckingUnder, "checking_under", "checking: {0}, under {1}",
     "revisando: {0}, con {1}"},
    {Sentence::kTimingProcessors, "timing_processors",
     "timing: what the processors give eight scans at once",
     "midiendo: lo que dan los procesadores a ocho recorridos a la vez"},
    {Sentence::kTimingReference, "timing_reference",
     "timing: the reference search", "midiendo: la búsqueda de referencia"},
    {Sentence::kTimingTry, "timing_try", "timing: {0}, try {1} of {2}",
     "midiendo: {0}, intento {1} de {2}"},
    {Sentence::kBuiltFrom, "built_from",
     "The programs in {0} hold the routine {1}.",
     "Los programas de {0} contienen la rutina {1}."},
    {Sentence::kReportIn, "report_in",
     "This report is in {0}, and as JSON in {1}.",
     "Este informe está en {0}, y en JSON en {1}."},
    {Sentence::kAllPass, "all_pass", "The routine passes every check.",
     "La rutina pasa todas las pruebas."},
    {Sentence::kSomeFail, "some_fail", "The routine fails {0} of {1} checks.",
     "La rutina falla {0} de {1} pruebas."},
    {Sentence::kSomeFailNotChecked, "some_fail_not_checked",
     "The routine fails {0} of {1} checks, and {2} more could not be checked "
     "because of that.",
     "La rutina falla {0} de {1} pruebas, y otras {2} no se pudieron revisar "
     "por eso."},
    {Sentence::kSomeFailOneNotChecked, "some_fail_one_not_checked",
     "The routine fails {0} of {1} checks, and one more could not be checked "
     "because of that.",
     "La rutina falla {0} de {1} pruebas, y otra no se pudo revisar por eso."},
    {Sentence::kSomeNotJudged, "some_not_judged",
     "The routine fails none of the checks, but {0} of {1} could not be "
     "judged here: it is not judged to the end.",
     "La rutina no falla ninguna prueba, pero {0} de {1} no se pudieron "
     "juzgar aquí: no queda juzgada del todo."},
    {Sentence::kOneNotJudged, "one_not_judged",
     "The routine fails none of the checks, but one of {0} could not be "
     "judged here: it is not judged to the end.",
     "La rutina no falla ninguna prueba, pero una de {0} no se pudo juzgar "
     "aquí: no queda juzgada del todo."},
    {Sentence::kPass, "pass", "PASS", "APROBADO"},
    {Sentence::kFail, "fail", "FAIL", "REPROBADO"},
    {Sentence::kSkip, "skip", "SKIP", "OMITIDO"},
    {Sentence::kNotJudged, "not_judged", "NOT JUDGED", "SIN JUZGAR"},
    {Sentence::kNotCheckedWord, "not_checked_word", "NOT CHECKED",
     "SIN REVISAR"},
    {Sentence::kNotApplicableWord, "not_applicable_word", "NOT APPLICABLE",
     "NO APLICA"},
    {Sentence::kJudgeFrames, "judge_frames", "(the judge's own code)",
     "(código propio del juez)"},
    {Sentence::kCriterionAnswers, "criterion_answers", "answers", "respuestas"},
    {Sentence::kCriterionThreads, "criterion_threads", "threads", "hilos"},
    {Sentence::kCriterionFailedStarts, "criterion_failed_starts",
     "failed starts", "creaciones fallidas"},
    {Sentence::kCriterionValuesReadOnly, "criterion_values_read_only",
     "values only read", "valores solo leídos"},
    {Sentence::kCriterionWritesNothing, "criterion_writes_nothing",
     "writes nothing", "no escribe nada"},
    {Sentence::kCriterionNoHang, "criterion_no_hang", "no hang",
     "no se cuelga"},
    {Sentence::kCriterionNoRace, "criterion_no_race", "no data race",
     "sin carreras de datos"},
    {Sentence::kCriterionNoMemoryError, "criterion_no_memory_error",
     "no memory error or undefined behaviour",
     "sin errores de memoria ni comportamiento indefinido"},
    {Sentence::kCriterionParallelism, "criterion_parallelism", "parallelism",
     "paralelismo"},
    {Sentence::kCriterionProgram, "criterion_program",
     "the program's three tests", "los tres tests del programa"},
    {Sentence::kThreadsUnseenFds, "threads_unseen_fds",
     "before case '{0}' (n = {1}), buscar's file left its process no free "
     "file descriptor, so the judge could not see its threads (a pool kept "
     "between calls, or threads started by the constructor of a global, "
     "would go unseen), and buscar was not called; close every descriptor "
     "that the routine opens, and start every thread in the call.",
     "antes del caso '{0}' (n = {1}), el archivo de buscar dejó su proceso "
     "sin ningún descriptor de archivo libre, así que el juez no pudo ver "
     "sus threads (un pool mantenido entre llamadas, o threads creados por "
     "el constructor de una global, pasarían sin ser vistos), y no se llamó "
     "a buscar; cierre todo descriptor que la rutina abra, y cree cada "
     "thread dentro de la llamada."},
    {Sentence::kThreadsUnseenFdsAfter, "threads_unseen_fds_after",
     "during case '{0}' (n = {1}), buscar left its process no free file "
     "descriptor, so the judge could not see whether its threads had all "
     "ended when it returned; close every descriptor that buscar opens "
     "before it returns.",
     "durante el caso '{0}' (n = {1}), buscar dejó su proceso sin ningún "
     "descriptor de archivo libre, así que el juez no pudo ver si todos sus "
     "threads habían terminado cuando retornó; cierre todo descriptor que "
     "buscar abra antes de retornar."},
    {Sentence::kThreadsUnseen, "threads_unseen",
     "before case '{0}' (n = {1}), the judge could not list the threads of "
     "buscar's process in /proc ({2}), so it could not see whether threads "
     "that buscar had not started were alive, and buscar was not called.",
     "antes del caso '{0}' (n = {1}), el juez no pudo listar los threads "
     "del proceso de buscar en /proc ({2}), así que no pudo ver si había "
     "threads vivos que buscar no había creado, y no se llamó a buscar."},
    {Sentence::kThreadsUnseenAfter, "threads_unseen_after",
     "during case '{0}' (n = {1}), the judge could not list the threads of "
     "buscar's process in /proc ({2}), so it could not see whether its "
     "threads had all ended when it returned.",
     "durante el caso '{0}' (n = {1}), el juez no pudo listar los threads "
     "del proceso de buscar en /proc ({2}), así que no pudo ver si todos "
     "sus threads habían terminado cuando retornó."},
    {Sentence::kWhyThreadsUnseen, "why_threads_unseen",
     "the judge could not see the threads of buscar's process",
     "el juez no pudo ver los threads del proceso de buscar"},
    {Sentence::kRangeProbeHung, "range_probe_hung",
     "with the only solution {1} in the range of worker {0} and the body of "
     "start {2} never run, buscar did not return within {3} s, so the judge "
     "could not see which thread scans which range; let buscar return, with "
     "the answers of the workers that ran, whatever one worker does.",
     "con la única solución {1} en el rango del thread {0} y sin ejecutar "
     "la función del thread creado {2}, buscar no retornó en {3} s, así que "
     "el juez no pudo ver qué thread recorre qué rango; haga que buscar "
     "retorne, con las respuestas de los threads que corrieron, haga lo que "
     "haga un thread."},
};

}  // namespace

const std::vector<Wording>& sentences() { return kSentences; }

const char* nameOf(Sentence id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kSentences.size() ? kSentences[index].name : "?";
}

std::string say(Lang lang, Sentence id, const std::vector<std::string>& args) {
  const auto index = static_cast<std::size_t>(id);
  if (index >= kSentences.size()) {
    return "?";
  }
  const Wording& s = kSentences[index];
  const char* text = lang == Lang::kSpanish ? s.es : s.en;
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
      const auto k = static_cast<std::size_t>(p[1] - '0');
      if (k < args.size()) {
        out += args[k];
      }
      p += 2;
      continue;
    }
    out += *p;
  }
  return out;
}

const std::string& pick(Lang lang, const Text& text) {
  return lang == Lang::kSpanish ? text.es : text.en;
}

Lang langFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // Read once, before any thread is started.
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && value[0] != '\0') {
      return std::strncmp(value, "en", 2) == 0 ? Lang::kEnglish
                                               : Lang::kSpanish;
    }
  }
  return Lang::kSpanish;
}

}  // namespace judge
