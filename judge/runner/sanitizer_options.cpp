// The sanitizers' options for the runners, built in rather than taken from
// the environment, which a sandbox may clear: stop at the first report, with
// a status of its own, and let the runner's guards catch their own faults.
// Leaks are looked for only where the judge asks for it, by detect_leaks=1 in
// the runner's environment, which wins over these and is read before any
// code of the routine's runs: a leak check needs ptrace, which a sandbox
// may refuse.
//
// The runner may start no process (its filter refuses fork and execve), so
// the runtimes must not start an external symbolizer for their reports:
// g++'s symbolize in the process itself; clang's, which cannot, then name
// each frame by its module and offset.

#if defined(__clang__)
#define JUDGE_SYMBOLIZER ":external_symbolizer_path="
#else
#define JUDGE_SYMBOLIZER ""
#endif

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" const char* __tsan_default_options() {
  return "halt_on_error=1:exitcode=66:report_signal_unsafe=0" JUDGE_SYMBOLIZER;
}

extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:exitcode=66:allow_user_segv_handler=1:"
         "handle_segv=1:handle_sigbus=1" JUDGE_SYMBOLIZER;
}

extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:exitcode=66" JUDGE_SYMBOLIZER;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
