"""The course platform package's own sentences, in each language the grader
speaks: those its students read in results.json, and those its instructor
reads (on the terminal when the package is built, in the platform's log when
a submission is graded). Every language holds the same keys (a test checks it).
"""

from __future__ import annotations

from grader.messages import DEFAULT_LANG

WORDS: dict[str, dict[str, str]] = {
    "es": {
        # For the student.
        "timed_few_processors": "la máquina que corrigió su rutina le daba menos de dos procesadores ({cpus}), y su rapidez solo se puede medir con dos o más; este criterio no da puntos en esta corrección. Su profesor puede corregirla de nuevo en una máquina más grande.",
        "timed_busy": "la máquina que corrigió su rutina estaba demasiado ocupada para medir su rapidez (sus procesadores daban a ocho threads solo {capacity} veces el trabajo de uno); este criterio no da puntos en esta corrección. Su profesor puede corregirla de nuevo.",
        "summary_pass_judged": "Su rutina pasa todos los criterios juzgados: {score} de {max_score} puntos.",
        "summary_fail": "Su rutina pasa {passed} de los {judged} criterios juzgados: {score} de {max_score} puntos. Primer fallo: {first}",
        "summary_not_judged": "Sin juzgar en esta máquina, y por eso sin puntos: {names}.",
        "no_routine": "Su entrega no se corrige: no contiene ningún archivo C++ (terminado en .cpp, .cc, .cxx o .C). Entregue el archivo de su rutina solo, o un .zip, .tar, .tar.gz o .tgz con él y los encabezados que incluye.",
        "several_routines": "Su entrega no se corrige: contiene varios archivos C++ ({files}), y debe contener uno, el de su rutina. Entregue ese archivo solo, o un .zip, .tar, .tar.gz o .tgz con él y los encabezados que incluye.",
        "several_archives": "Su entrega no se corrige: no contiene ningún archivo C++ sino varios archivos comprimidos ({files}). Entregue el archivo de su rutina solo, o un único .zip, .tar, .tar.gz o .tgz con él y los encabezados que incluye.",
        "grader_error": "No se pudo corregir su rutina, por una falla del corrector y no de su rutina ({reason}). Avise a su profesor.",
        "unconfined": "No se pudo corregir su rutina en esta máquina: no ofrece cómo aislar el código que corrige. No es culpa de su rutina; avise a su profesor.",
        # For the instructor.
        "run_unconfined": "ni bubblewrap ni Landlock en este contenedor: el código del estudiante podría cambiar los archivos del juez, y con ellos su veredicto; no se corrige",
        "run_sandbox": "aislamiento: bubblewrap",
        "run_no_sandbox": "aislamiento: bubblewrap no puede arrancar en este contenedor; el código del estudiante corre solo con el confinamiento propio del juez (seccomp, Landlock, no_new_privs)",
        "run_processors": "procesadores: {cpus}",
        "run_timed_skipped": "la parte medida no se corre: se necesitan al menos 2 procesadores (elija un contenedor de 2 procesadores o más)",
        "run_done": "corregida en {seconds} s: {score} de {max_score} puntos; escrito {path}",
        "run_failed": "la corrección falló: {reason}",
        "run_upload_fault": "la entrega no se corrige, por ser incorrecta: {sentence}",
        "help_gradescope": "escribe en ZIP el paquete del corrector para la plataforma del curso (Gradescope), con --lang y --points",
        "usage_gradescope_alone": "--gradescope ZIP no lleva SUBMISSIONS ni --out: escribe solo el paquete del corrector.",
        "usage_gradescope_write": "No se pudo escribir {path}: {reason}",
        "package_written": "Escrito {path}: súbalo como corrector de la tarea (imagen base Ubuntu 24.04, 2 procesadores o más; vea docs/grading.md). Idioma: {language}; puntos: {points}.",
    },
    "en": {
        "timed_few_processors": "the machine that graded your routine gave it fewer than two processors ({cpus}), and its speed can be measured only on two or more; this criterion gives no points in this grading. Your instructor can grade it again on a larger machine.",
        "timed_busy": "the machine that graded your routine was too busy to measure its speed (its processors gave eight threads only {capacity} times the work of one); this criterion gives no points in this grading. Your instructor can grade it again.",
        "summary_pass_judged": "Your routine passes every criterion judged: {score} of {max_score} points.",
        "summary_fail": "Your routine passes {passed} of the {judged} criteria judged: {score} of {max_score} points. First failure: {first}",
        "summary_not_judged": "Not judged on this machine, and so without points: {names}.",
        "no_routine": "Your submission is not graded: it holds no C++ file (one ending in .cpp, .cc, .cxx or .C). Submit the file of your routine alone, or a .zip, .tar, .tar.gz or .tgz holding it with the headers it includes.",
        "several_routines": "Your submission is not graded: it holds several C++ files ({files}), and must hold one, your routine's. Submit that file alone, or a .zip, .tar, .tar.gz or .tgz holding it with the headers it includes.",
        "several_archives": "Your submission is not graded: it holds no C++ file but several archives ({files}). Submit the file of your routine alone, or a single .zip, .tar, .tar.gz or .tgz holding it with the headers it includes.",
        "grader_error": "Your routine could not be graded, through a fault of the autograder's, not of your routine ({reason}). Please tell your instructor.",
        "unconfined": "Your routine could not be graded on this machine: it offers no way to confine the code it grades. This is no fault of your routine's; please tell your instructor.",
        "run_unconfined": "neither bubblewrap nor Landlock in this container: the student's code could change the judge's files, and with them its verdict; nothing is graded",
        "run_sandbox": "isolation: bubblewrap",
        "run_no_sandbox": "isolation: bubblewrap cannot start in this container; the student's code runs on the judge's own confinement only (seccomp, Landlock, no_new_privs)",
        "run_processors": "processors: {cpus}",
        "run_timed_skipped": "the timed part is not run: it needs 2 processors or more (choose a container of 2 processors or more)",
        "run_done": "graded in {seconds} s: {score} of {max_score} points; wrote {path}",
        "run_failed": "grading failed: {reason}",
        "run_upload_fault": "the submission is not graded, as it is wrong: {sentence}",
        "help_gradescope": "write into ZIP the autograder package for the course platform (Gradescope), with --lang and --points",
        "usage_gradescope_alone": "--gradescope ZIP takes no SUBMISSIONS nor --out: it writes the autograder package alone.",
        "usage_gradescope_write": "Could not write {path}: {reason}",
        "package_written": "Wrote {path}: upload it as the assignment's autograder (Ubuntu 24.04 base image, 2 processors or more; see docs/grading.md). Language: {language}; points: {points}.",
    },
}


def w(lang: str, key: str, **values: object) -> str:
    """The sentence KEY in LANG (the default language when LANG is unknown),
    with VALUES filled in."""
    return WORDS.get(lang, WORDS[DEFAULT_LANG])[key].format(**values)
