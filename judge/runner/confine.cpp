// The filter is classic BPF over struct seccomp_data: 32-bit loads and
// compares, jumps forward only, conditional ones at most 255 instructions
// far. Each block of tests below ends in returns of its own, so that every
// jump stays short whatever the length of the whole.
#include "confine.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "refused.h"

namespace confine {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the runner's filter knows x86-64 and aarch64 only"
#endif

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kTrap = SECCOMP_RET_TRAP;
constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;

constexpr int kMaxLabels = 512;
constexpr int kNext = -1;  // a jump to the next instruction

// A program under construction: jumps name labels, resolved at the end.
struct Asm {
  Program* out;
  int jt[kMaxCode];
  int jf[kMaxCode];
  int at[kMaxLabels];  // where each label stands; -1 while unplaced
  int labels;
  bool overflow;
};

int label(Asm& a) {
  if (a.labels == kMaxLabels) {
    a.overflow = true;
    return kNext;
  }
  a.at[a.labels] = -1;
  return a.labels++;
}

void place(Asm& a, int l) {
  if (l >= 0) {
    a.at[l] = a.out->size;
  }
}

void emit(Asm& a, std::uint16_t code, std::uint32_t k, int jt = kNext,
          int jf = kNext) {
  Program& p = *a.out;
  if (p.size == kMaxCode) {
    a.overflow = true;
    return;
  }
  p.code[p.size] = sock_filter{code, 0, 0, k};
  a.jt[p.size] = jt;
  a.jf[p.size] = jf;
  ++p.size;
}

void ret(Asm& a, std::uint32_t action) { emit(a, BPF_RET | BPF_K, action); }

// The offset from instruction i to label l, or -1 if it cannot be had.
long offset(const Asm& a, int i, int l) {
  if (l == kNext) {
    return 0;
  }
  if (l < 0 || l >= a.labels || a.at[l] < 0) {
    return -1;
  }
  return static_cast<long>(a.at[l]) - (i + 1);
}

bool resolve(Asm& a) {
  Program& p = *a.out;
  for (int i = 0; i < p.size; ++i) {
    const long t = offset(a, i, a.jt[i]);
    const long f = offset(a, i, a.jf[i]);
    if (t < 0 || f < 0 || t > 255 || f > 255) {
      return false;
    }
    p.code[i].jt = static_cast<std::uint8_t>(t);
    p.code[i].jf = static_cast<std::uint8_t>(f);
  }
  return !a.overflow;
}

constexpr std::uint32_t argLow(int i) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                    sizeof(std::uint64_t) * i);
}

// Both machines are little-endian: the high half follows the low one.
constexpr std::uint32_t argHigh(int i) { return argLow(i) + 4; }

void load(Asm& a, std::uint32_t where) {
  emit(a, BPF_LD | BPF_W | BPF_ABS, where);
}

std::uint32_t low(std::uint64_t x) {
  return static_cast<std::uint32_t>(x & 0xffffffffU);
}

std::uint32_t high(std::uint64_t x) {
  return static_cast<std::uint32_t>(x >> 32);
}

// Scratch words of the filter's memory.
constexpr std::uint32_t kEndLow = 0;  // the low half of addr + len
constexpr std::uint32_t kCarry = 1;   // what that sum carries: 0 or 1

// An unconditional jump to l, made of a conditional one: BPF_JA's offset
// is not a label's.
void jumpTo(Asm& a, int l) { emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, l, l); }

// Jumps to hit when [arg addr, arg addr + arg len) meets the guarded pages,
// to miss otherwise, for a length of 4 GiB or more (which a sanitizer's
// runtime maps and unmaps for its shadow of a large allocation): the end
// is summed in full, its carries included, and an end past 2^64 meets
// them whenever the start lies below them.
void bigRange(Asm& a, Guarded g, int addr, int len, int hit, int miss) {
  const std::uint32_t block = high(g.from);
  const int inBlock = label(a);
  const int below = label(a);
  const int carry = label(a);
  const int noCarry = label(a);
  const int carried = label(a);
  const int endInBlock = label(a);
  load(a, argHigh(addr));
  emit(a, BPF_JMP | BPF_JGT | BPF_K, block, miss);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, block, inBlock, below);
  // In the block: the end lies past the block's end, so the range meets
  // them unless it starts past their end.
  place(a, inBlock);
  load(a, argLow(addr));
  emit(a, BPF_JMP | BPF_JGE | BPF_K, low(g.to), miss, hit);
  place(a, below);
  load(a, argLow(addr));
  emit(a, BPF_MISC | BPF_TAX, 0);
  load(a, argLow(len));
  emit(a, BPF_ALU | BPF_ADD | BPF_X, 0);
  emit(a, BPF_ST, kEndLow);
  emit(a, BPF_JMP | BPF_JGE | BPF_X, 0, noCarry, carry);
  place(a, carry);
  emit(a, BPF_LD | BPF_IMM, 1);
  jumpTo(a, carried);
  place(a, noCarry);
  emit(a, BPF_LD | BPF_IMM, 0);
  place(a, carried);
  emit(a, BPF_ST, kCarry);
  // The end's high half: a sum below the start's high half wrapped past
  // 2^64, and so did one that the carry took to 0.
  load(a, argHigh(addr));
  emit(a, BPF_MISC | BPF_TAX, 0);
  load(a, argHigh(len));
  emit(a, BPF_ALU | BPF_ADD | BPF_X, 0);
  emit(a, BPF_JMP | BPF_JGE | BPF_X, 0, kNext, hit);
  emit(a, BPF_LDX | BPF_MEM, kCarry);
  emit(a, BPF_ALU | BPF_ADD | BPF_X, 0);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, hit);
  emit(a, BPF_JMP | BPF_JGT | BPF_K, block, hit);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, block, endInBlock, miss);
  place(a, endInBlock);
  emit(a, BPF_LD | BPF_MEM, kEndLow);
  emit(a, BPF_JMP | BPF_JGT | BPF_K, low(g.from), hit, miss);
}

// Jumps to hit when [arg addr, arg addr + arg len) meets the guarded pages,
// to miss otherwise.
void range(Asm& a, Guarded g, int addr, int len, int hit, int miss) {
  const std::uint32_t block = high(g.from);
  const int big = label(a);
  const int inBlock = label(a);
  const int below = label(a);
  const int before = label(a);
  load(a, argHigh(len));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, kNext, big);
  load(a, argHigh(addr));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, block, inBlock);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, block - 1, below, miss);
  // In the block: a start before the pages' end that is at or past their
  // start, or whose end passes their start (or wraps the low half), meets.
  place(a, inBlock);
  load(a, argLow(addr));
  emit(a, BPF_JMP | BPF_JGE | BPF_K, low(g.to), miss);
  emit(a, BPF_JMP | BPF_JGE | BPF_K, low(g.from), hit);
  // The end's low half in A, the start's in X: A < X means it wrapped.
  emit(a, BPF_MISC | BPF_TAX, 0);
  load(a, argLow(len));
  emit(a, BPF_ALU | BPF_ADD | BPF_X, 0);
  emit(a, BPF_JMP | BPF_JGE | BPF_X, 0, before, hit);
  place(a, before);
  emit(a, BPF_JMP | BPF_JGT | BPF_K, low(g.from), hit, miss);
  // In the block below: only a range that wraps into the pages' block and
  // ends past their start meets them.
  place(a, below);
  load(a, argLow(addr));
  emit(a, BPF_MISC | BPF_TAX, 0);
  load(a, argLow(len));
  emit(a, BPF_ALU | BPF_ADD | BPF_X, 0);
  emit(a, BPF_JMP | BPF_JGE | BPF_X, 0, miss);
  emit(a, BPF_JMP | BPF_JGT | BPF_K, low(g.from), hit, miss);
  place(a, big);
  bigRange(a, g, addr, len, hit, miss);
}

// Allows the call when the instruction that made it lies in [t.from, t.to),
// the two halves of the address compared in turn; traps it otherwise.
void fromTracer(Asm& a, Guarded t) {
  const int trap = label(a);
  const int allow = label(a);
  const int lowFrom = label(a);
  const int upper = label(a);
  const int lowTo = label(a);
  const std::uint32_t ipLow = offsetof(seccomp_data, instruction_pointer);
  if (t.from >= t.to) {
    ret(a, kTrap);
    return;
  }
  load(a, ipLow + 4);
  emit(a, BPF_JMP | BPF_JGT | BPF_K, high(t.from), upper);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, high(t.from), lowFrom, trap);
  place(a, lowFrom);
  load(a, ipLow);
  emit(a, BPF_JMP | BPF_JGE | BPF_K, low(t.from), upper, trap);
  place(a, upper);
  load(a, ipLow + 4);
  emit(a, BPF_JMP | BPF_JGT | BPF_K, high(t.to), trap);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, high(t.to), lowTo, allow);
  place(a, lowTo);
  load(a, ipLow);
  emit(a, BPF_JMP | BPF_JGE | BPF_K, low(t.to), trap, allow);
  place(a, trap);
  ret(a, kTrap);
  place(a, allow);
  ret(a, kAllow);
}

// Allows the call when argument 0's low half is self (or, withZero, 0).
void onlySelf(Asm& a, std::int32_t self, bool withZero) {
  const int trap = label(a);
  const int allow = label(a);
  load(a, argLow(0));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(self), allow);
  if (withZero) {
    emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, allow, trap);
  }
  place(a, trap);
  ret(a, kTrap);
  place(a, allow);
  ret(a, kAllow);
}

// Traps when argument 0's low half has none of bits; allows otherwise.
void anyBit(Asm& a, std::uint32_t bits, bool trapWhenSet) {
  const int set = label(a);
  const int unset = label(a);
  load(a, argLow(0));
  emit(a, BPF_JMP | BPF_JSET | BPF_K, bits, set, unset);
  place(a, set);
  ret(a, trapWhenSet ? kTrap : kAllow);
  place(a, unset);
  ret(a, trapWhenSet ? kAllow : kTrap);
}

// Ends a call's tests: trap and allow placed at returns of their own.
void verdicts(Asm& a, int trap, int allow) {
  place(a, trap);
  ret(a, kTrap);
  place(a, allow);
  ret(a, kAllow);
}

// Allows the call when argument 0's low half is self (or 0), this process,
// and argument 2, the new limit, is null, so that it only reads one; traps
// it otherwise.
void readOwnLimit(Asm& a, std::int32_t self) {
  const int trap = label(a);
  const int allow = label(a);
  const int self0 = label(a);
  load(a, argLow(0));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(self), self0);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, self0, trap);
  place(a, self0);
  load(a, argLow(2));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, kNext, trap);
  load(a, argHigh(2));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, allow, trap);
  verdicts(a, trap, allow);
}

// Traps the call when [argument 0, argument 0 + argument 1) meets the
// guarded pages g; allows it otherwise.
void awayFrom(Asm& a, Guarded g) {
  const int trap = label(a);
  const int allow = label(a);
  range(a, g, 0, 1, trap, allow);
  verdicts(a, trap, allow);
}

// Traps an mmap with MAP_FIXED (argument 3) whose range meets the guarded
// pages g; allows any other.
void fixedAwayFrom(Asm& a, Guarded g) {
  const int trap = label(a);
  const int allow = label(a);
  const int fixed = label(a);
  load(a, argLow(3));
  emit(a, BPF_JMP | BPF_JSET | BPF_K, MAP_FIXED, fixed, allow);
  place(a, fixed);
  range(a, g, 0, 1, trap, allow);
  verdicts(a, trap, allow);
}

// Traps an mremap whose old range (arguments 0, 1) meets the guarded pages
// g, or whose new one does (arguments 4, 2, with MREMAP_FIXED in argument
// 3); allows any other.
void remapAwayFrom(Asm& a, Guarded g) {
  const int trap = label(a);
  const int allow = label(a);
  const int from = label(a);
  const int onto = label(a);
  range(a, g, 0, 1, trap, from);
  place(a, from);
  load(a, argLow(3));
  emit(a, BPF_JMP | BPF_JSET | BPF_K, MREMAP_FIXED, onto, allow);
  place(a, onto);
  range(a, g, 4, 2, trap, allow);
  verdicts(a, trap, allow);
}

// Allows a personality call that only asks (argument 0's low half
// 0xffffffff); traps one that would set it.
void onlyQuery(Asm& a) {
  const int trap = label(a);
  const int allow = label(a);
  load(a, argLow(0));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0xffffffffU, allow, trap);
  verdicts(a, trap, allow);
}

// A fault's handler may be set only by the leak checker's tracer, for
// itself: the runner's own, set before the filter, must see every fault on
// the guarded pages. So: traps an rt_sigaction that sets a handler of
// SIGSYS (argument 1 not null); sends one that sets a handler of SIGSEGV or
// SIGBUS to fromTracer with tracer; allows any other.
void keepHandlers(Asm& a, Guarded tracer) {
  const int trap = label(a);
  const int allow = label(a);
  const int sys = label(a);
  const int fault = label(a);
  const int faultSet = label(a);
  load(a, argLow(0));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, SIGSYS, sys);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, SIGSEGV, fault);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, SIGBUS, fault, allow);
  place(a, sys);
  load(a, argLow(1));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, kNext, trap);
  load(a, argHigh(1));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, allow, trap);
  place(a, fault);
  load(a, argLow(1));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, kNext, faultSet);
  load(a, argHigh(1));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, allow, faultSet);
  place(a, faultSet);
  fromTracer(a, tracer);
  verdicts(a, trap, allow);
}

// Allows a setpriority of the calling thread alone (PRIO_PROCESS, 0);
// traps any other.
void ownThread(Asm& a) {
  const int trap = label(a);
  const int allow = label(a);
  load(a, argLow(0));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, PRIO_PROCESS, kNext, trap);
  load(a, argLow(1));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, 0, allow, trap);
  verdicts(a, trap, allow);
}

// The tests of one conditional call, A holding anything; every path returns.
void conditional(Asm& a, const refused::Call& c, const Bounds& b) {
  switch (c.when) {
    case refused::When::kTracer:
      fromTracer(a, b.tracer);
      return;
    case refused::When::kOtherProcess:
      onlySelf(a, b.self, c.nr == SYS_kill);
      return;
    case refused::When::kSetLimit:
      readOwnLimit(a, b.self);
      return;
    case refused::When::kNewProcess:
      anyBit(a, CLONE_THREAD | CLONE_VM, false);
      return;
    case refused::When::kGuardRange:
      awayFrom(a, b.values);
      return;
    case refused::When::kMapFixed:
      fixedAwayFrom(a, b.values);
      return;
    case refused::When::kRemap:
      remapAwayFrom(a, b.values);
      return;
    case refused::When::kSetDomain:
      onlyQuery(a);
      return;
    case refused::When::kSysHandler:
      keepHandlers(a, b.tracer);
      return;
    case refused::When::kNotOwnThread:
      ownThread(a);
      return;
    case refused::When::kAlways:  // which build() never hands here
      ret(a, kTrap);
      return;
  }
}

void header(Asm& a) {
  const int ours = label(a);
  load(a, offsetof(seccomp_data, arch));
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, kArch, ours);
  ret(a, kKill);
  place(a, ours);
  load(a, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
  // The x32 calls share the architecture's tag and have numbers of their own.
  const int native = label(a);
  emit(a, BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, kNext, native);
  ret(a, kKill);
  place(a, native);
#endif
  const int notClone3 = label(a);
  emit(a, BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, kNext, notClone3);
  ret(a, SECCOMP_RET_ERRNO | ENOSYS);
  place(a, notClone3);
}

// The rights over files that change them, as far as the kernel's Landlock
// (of version abi) knows them; truncation (version 3) has no name in older
// headers.
std::uint64_t changes(long abi) {
  std::uint64_t rights =
      LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
      LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
      LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
      LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
      LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) {
    rights |= std::uint64_t{1} << 13;  // refer
  }
  if (abi >= 3) {
    rights |= std::uint64_t{1} << 14;  // truncate
  }
  return rights;
}

// Lets the ruleset grant rights beneath path; false if path cannot be had.
bool allow(int ruleset, const char* path, std::uint64_t rights) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  landlock_path_beneath_attr rule{rights, fd};
  const long rc = syscall(SYS_landlock_add_rule, ruleset,
                          LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  close(fd);
  return rc == 0;
}

}  // namespace

bool keepWritesWithin(const char* folder) {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0,
                           LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    return true;
  }
  const std::uint64_t all = changes(abi);
  landlock_ruleset_attr attr{all};
  const auto ruleset = static_cast<int>(
      syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) {
    return false;
  }
  const std::uint64_t write =
      all & (LANDLOCK_ACCESS_FS_WRITE_FILE | (std::uint64_t{1} << 14));
  bool ok = allow(ruleset, "/dev/null", write);
  if (folder != nullptr) {
    ok = ok && allow(ruleset, folder, all);
  }
  ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
       syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return ok;
}

bool guardable(Guarded g) {
  return g.from < g.to && high(g.from) == high(g.to) && low(g.from) > 0;
}

bool build(const Bounds& b, Program& p) {
  if (!guardable(b.values)) {
    return false;
  }
  p.size = 0;
  Asm a{};
  a.out = &p;
  header(a);
  for (const refused::Call& c : refused::kCalls) {
    if (c.when == refused::When::kAlways) {
      continue;
    }
    const int next = label(a);
    emit(a, BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(c.nr), kNext,
         next);
    conditional(a, c, b);
    place(a, next);
  }
  const int trap = label(a);
  for (const refused::Call& c : refused::kCalls) {
    if (c.when == refused::When::kAlways) {
      emit(a, BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(c.nr),
           trap);
    }
  }
  ret(a, kAllow);
  place(a, trap);
  ret(a, kTrap);
  return resolve(a);
}

bool install(Guarded values, Guarded tracer) {
  static Program p;
  if (!build({static_cast<std::int32_t>(getpid()), values, tracer}, p)) {
    return false;
  }
  // A nice value's limit of 0, which no thread can raise without the
  // capabilities dropped below: the setpriority that the filter lets
  // through can then only lower the calling thread's priority.
  const rlimit lowerOnly{0, 0};
  if (setrlimit(RLIMIT_NICE, &lowerOnly) != 0) {
    return false;
  }
  sock_fprog program{static_cast<unsigned short>(p.size), p.code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return false;
  }
  // No wrapper in the C library either; none of the capabilities is kept.
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &head, none) != 0) {
    return false;
  }
  // The runner's own code, not the routine's: the C library has no wrapper.
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                 SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

}  // namespace confine
