// The system calls that a runner gives up before the routine's code runs,
// by what they would let a routine reach: the judge and other processes, the
// processors it was given, new programs, the pages that guard its values, or
// the kernel's own machinery. The runner's filter refuses them; the judge
// names them in its sentence. The numbers are the build's own architecture's.
#ifndef JUDGE_REFUSED_H
#define JUDGE_REFUSED_H

#include <sys/syscall.h>

namespace refused {

enum class Kind {
  kReach,     // trace, read or write another process
  kSignal,    // signal another process
  kAffinity,  // change its processors or its share of them
  kProcess,   // start a process or a program, leave its process group
  kGuard,     // change or remove the pages that guard its values
  kLimits,    // change its own limits (of open files, of memory...), which
              // the sanitizers' checks need as they are
  kKernel,    // kernel machinery that no search needs, or the handlers
              // that report refused calls and faults
};

// When a call is refused: always, or only for some of its arguments, which
// the filter tests (see confine.cpp).
enum class When {
  kAlways,
  kTracer,        // not made from the code of a sanitizer's leak checker
  kOtherProcess,  // its first argument is not this process (kill: nor 0)
  kNewProcess,    // clone without CLONE_THREAD or CLONE_VM
  kGuardRange,    // its range touches the guarded pages
  kMapFixed,      // mmap with MAP_FIXED on the guarded pages
  kRemap,         // mremap from or onto the guarded pages
  kSetDomain,     // personality with anything but a query
  kSetLimit,      // prlimit64 of another process, or that sets a limit
  kSysHandler,    // rt_sigaction that sets a handler of SIGSYS, or of
                  // SIGSEGV or SIGBUS other than from the leak checker's
                  // code
  kNotOwnThread,  // setpriority of anything but the calling thread
                  // (PRIO_PROCESS, 0); the kernel lets that thread lower
                  // its priority alone, once the runner's limit of nice
                  // values is 0
};

struct Call {
  long nr;
  const char* name;
  Kind kind;
  When when;
};

// Every call the filter refuses. A row is left out where the architecture
// has no such call (aarch64 has no fork, vfork, kill via tkill only, ...).
constexpr Call kCalls[] = {
    {SYS_ptrace, "ptrace", Kind::kReach, When::kTracer},
    {SYS_process_vm_readv, "process_vm_readv", Kind::kReach, When::kAlways},
    {SYS_process_vm_writev, "process_vm_writev", Kind::kReach, When::kAlways},
    {SYS_kcmp, "kcmp", Kind::kReach, When::kAlways},
    {SYS_pidfd_open, "pidfd_open", Kind::kReach, When::kAlways},
    {SYS_pidfd_getfd, "pidfd_getfd", Kind::kReach, When::kAlways},
    {SYS_process_madvise, "process_madvise", Kind::kReach, When::kAlways},
    {SYS_perf_event_open, "perf_event_open", Kind::kReach, When::kAlways},
    {SYS_kill, "kill", Kind::kSignal, When::kOtherProcess},
    {SYS_tkill, "tkill", Kind::kSignal, When::kOtherProcess},
    {SYS_tgkill, "tgkill", Kind::kSignal, When::kOtherProcess},
    {SYS_rt_sigqueueinfo, "rt_sigqueueinfo", Kind::kSignal,
     When::kOtherProcess},
    {SYS_rt_tgsigqueueinfo, "rt_tgsigqueueinfo", Kind::kSignal,
     When::kOtherProcess},
    {SYS_pidfd_send_signal, "pidfd_send_signal", Kind::kSignal, When::kAlways},
    // Trapped always, since the filter cannot read the mask; the runner's
    // guard lets a thread narrow its own processors to some of those that
    // it has, with no effect, and refuses the rest (routine_guard.cpp).
    {SYS_sched_setaffinity, "sched_setaffinity", Kind::kAffinity,
     When::kAlways},
    {SYS_sched_setscheduler, "sched_setscheduler", Kind::kAffinity,
     When::kAlways},
    {SYS_sched_setparam, "sched_setparam", Kind::kAffinity, When::kAlways},
    {SYS_sched_setattr, "sched_setattr", Kind::kAffinity, When::kAlways},
    {SYS_setpriority, "setpriority", Kind::kAffinity, When::kNotOwnThread},
    {SYS_ioprio_set, "ioprio_set", Kind::kAffinity, When::kAlways},
    {SYS_migrate_pages, "migrate_pages", Kind::kAffinity, When::kAlways},
    {SYS_move_pages, "move_pages", Kind::kAffinity, When::kAlways},
    {SYS_prlimit64, "prlimit64", Kind::kLimits, When::kSetLimit},
#ifdef SYS_setrlimit
    {SYS_setrlimit, "setrlimit", Kind::kLimits, When::kAlways},
#endif
#ifdef SYS_fork
    {SYS_fork, "fork", Kind::kProcess, When::kAlways},
#endif
#ifdef SYS_vfork
    {SYS_vfork, "vfork", Kind::kProcess, When::kAlways},
#endif
    {SYS_clone, "clone", Kind::kProcess, When::kNewProcess},
    {SYS_execve, "execve", Kind::kProcess, When::kAlways},
    {SYS_execveat, "execveat", Kind::kProcess, When::kAlways},
    {SYS_setsid, "setsid", Kind::kProcess, When::kAlways},
    {SYS_setpgid, "setpgid", Kind::kProcess, When::kAlways},
    {SYS_unshare, "unshare", Kind::kProcess, When::kAlways},
    {SYS_setns, "setns", Kind::kProcess, When::kAlways},
    {SYS_mprotect, "mprotect", Kind::kGuard, When::kGuardRange},
    {SYS_pkey_mprotect, "pkey_mprotect", Kind::kGuard, When::kGuardRange},
    {SYS_munmap, "munmap", Kind::kGuard, When::kGuardRange},
    {SYS_madvise, "madvise", Kind::kGuard, When::kGuardRange},
    {SYS_mmap, "mmap", Kind::kGuard, When::kMapFixed},
    {SYS_mremap, "mremap", Kind::kGuard, When::kRemap},
    {SYS_remap_file_pages, "remap_file_pages", Kind::kGuard, When::kAlways},
    {SYS_rt_sigaction, "rt_sigaction", Kind::kKernel, When::kSysHandler},
    {SYS_personality, "personality", Kind::kKernel, When::kSetDomain},
    {SYS_io_uring_setup, "io_uring_setup", Kind::kKernel, When::kAlways},
    {SYS_io_uring_enter, "io_uring_enter", Kind::kKernel, When::kAlways},
    {SYS_io_uring_register, "io_uring_register", Kind::kKernel, When::kAlways},
    {SYS_bpf, "bpf", Kind::kKernel, When::kAlways},
    {SYS_seccomp, "seccomp", Kind::kKernel, When::kAlways},
    {SYS_userfaultfd, "userfaultfd", Kind::kKernel, When::kAlways},
    {SYS_mount, "mount", Kind::kKernel, When::kAlways},
    {SYS_umount2, "umount2", Kind::kKernel, When::kAlways},
    {SYS_pivot_root, "pivot_root", Kind::kKernel, When::kAlways},
    {SYS_chroot, "chroot", Kind::kKernel, When::kAlways},
    {SYS_keyctl, "keyctl", Kind::kKernel, When::kAlways},
    {SYS_add_key, "add_key", Kind::kKernel, When::kAlways},
    {SYS_request_key, "request_key", Kind::kKernel, When::kAlways},
    {SYS_init_module, "init_module", Kind::kKernel, When::kAlways},
    {SYS_finit_module, "finit_module", Kind::kKernel, When::kAlways},
    {SYS_delete_module, "delete_module", Kind::kKernel, When::kAlways},
    {SYS_kexec_load, "kexec_load", Kind::kKernel, When::kAlways},
    {SYS_kexec_file_load, "kexec_file_load", Kind::kKernel, When::kAlways},
    {SYS_reboot, "reboot", Kind::kKernel, When::kAlways},
};

constexpr int kCount = sizeof kCalls / sizeof kCalls[0];

// The row of system call nr, or nullptr when the filter lets it through.
inline const Call* find(long nr) {
  for (const Call& c : kCalls) {
    if (c.nr == nr) {
      return &c;
    }
  }
  return nullptr;
}

}  // namespace refused

#endif
