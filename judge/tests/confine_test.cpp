// The runner's filter, run on a classic BPF interpreter of the test's own
// over system calls made up for it: which calls it refuses, which it lets
// through, and where the edges of the guarded pages lie.
#include "confine.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Builds a filter with confine::build from a made-up process id and address ranges, packs system
// call records by hand, and compares the action that run() reaches with the one wanted. None of
// the tested calls is really made, so rows such as a kill of every process harm nothing. Filter's
// parameterised test takes its records from one table whose rows sit on either side of each
// boundary. Two plain tests cover what the table's fixed ranges cannot: ranges that build must
// turn down, and a filter with no leak checker. Actions are compared whole, so a stray data bit in
// a returned value also fails.
constexpr std::uint32_t kTrap = SECCOMP_RET_TRAP;
constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;

#if defined(__x86_64__)
// System call numbers differ between architectures, so records carry the one whose SYS_ constants
// this build uses. Any target other than x86-64 is taken as AArch64.
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif

// Runs p on d as the kernel would; the action it returns, or 0xdead on an
// instruction that the kernel's checker would have refused.
std::uint32_t run(const confine::Program& p, const seccomp_data& d) {
  // The filter loads by byte offset, so the record is copied to plain bytes first. nr is at 0,
  // arch at 4, the instruction pointer at 8 and args[0] at 16; on these little-endian targets a
  // 64-bit field has its low half first, so args[0]'s high half is at 20.
  unsigned char bytes[sizeof d];
  std::memcpy(bytes, &d, sizeof d);
  std::uint32_t a = 0;
  std::uint32_t x = 0;
  std::uint32_t mem[BPF_MEMWORDS] = {};
  // Jump offsets count from the following instruction, so each jump adds its offset to pc and the
  // loop's own ++pc supplies the last step: an offset of 0 just goes on.
  for (int pc = 0; pc < p.size; ++pc) {
    const sock_filter& f = p.code[pc];
    switch (f.code) {
      case BPF_LD | BPF_W | BPF_ABS:
        // Classic seccomp filters load whole aligned 32-bit words of the record. With its 64
        // bytes, the last good offset is 60; 62 fails for both its alignment and its end.
        if (f.k + 4 > sizeof bytes || f.k % 4 != 0) {
          return 0xdead;
        }
        std::memcpy(&a, bytes + f.k, 4);
        break;
      case BPF_MISC | BPF_TAX:
        x = a;
        break;
      case BPF_LD | BPF_IMM:
        a = f.k;
        break;
      case BPF_ST:
      case BPF_LD | BPF_MEM:
      case BPF_LDX | BPF_MEM:
        // Scratch memory has BPF_MEMWORDS slots, and one check covers the store and both loads,
        // which share this branch.
        if (f.k >= BPF_MEMWORDS) {
          return 0xdead;
        }
        // A store writes a to the slot; otherwise the slot goes to x for an LDX and to a for an
        // LD.
        if (f.code == BPF_ST) {
          mem[f.k] = a;
        } else {
          (f.code == BPF_LDX + BPF_MEM ? x : a) = mem[f.k];
        }
        break;
      case BPF_ALU | BPF_ADD | BPF_X:
        // The sum wraps at 32 bits, as in the kernel, and sets no carry flag. A filter adding the
        // low halves of an address and a length has to find the carry by comparison: 0xfffff000 +
        // 0x34568001 leaves 0x34567001, less than either operand.
        a += x;
        break;
      case BPF_RET | BPF_K:
        return f.k;
      case BPF_JMP | BPF_JA:
        pc += static_cast<int>(f.k);
        break;
      case BPF_JMP | BPF_JEQ | BPF_K:
        // jt and jf are unsigned bytes, so a conditional jump goes at most 255 instructions
        // forward; farther targets need BPF_JA, whose offset is the 32-bit k. The comparisons
        // below are unsigned too.
        pc += a == f.k ? f.jt : f.jf;
        break;
      case BPF_JMP | BPF_JGT | BPF_K:
        pc += a > f.k ? f.jt : f.jf;
        break;
      case BPF_JMP | BPF_JGE | BPF_K:
        pc += a >= f.k ? f.jt : f.jf;
        break;
      case BPF_JMP | BPF_JGE | BPF_X:
        pc += a >= x ? f.jt : f.jf;
        break;
      case BPF_JMP | BPF_JSET | BPF_K:
        pc += (a & f.k) != 0 ? f.jt : f.jf;
        break;
      default:
        // An instruction outside this subset fails the row instead of being skipped, since 0xdead
        // matches no wanted action. A filter that starts using another instruction needs a case
        // for it here.
        return 0xdead;
    }
  }
  return 0xdead;  // fell off the end
}

// The process id the filter is built for. Rows use kSelf + 3 as the id of one of its threads.
constexpr std::int32_t kSelf = 4242;
constexpr std::uint64_t kPage = 4096;
// Ranges are half-open: the two pages run from 0x7f1234567000 to 0x7f1234569000, and kTo itself is
// outside.
constexpr std::uint64_t kFrom = 0x00007f1234567000ULL;  // the guarded pages
constexpr std::uint64_t kTo = kFrom + 2 * kPage;
// Clearing the low 32 bits gives 0x7f1200000000, so the pages start 0x34567000 bytes into their
// block. Rows that start below kBlock make the low halves carry when the length is added.
constexpr std::uint64_t kBlock = kFrom & ~0xffffffffULL;      // their 4 GiB
// The high half changes from 0x7f00 to 0x7f01 inside this range, so comparing the instruction
// pointer's high half with one value cannot settle whether it lies within.
constexpr std::uint64_t kTracerFrom = 0x00007f00fffff000ULL;  // across a
constexpr std::uint64_t kTracerTo = 0x00007f0100010000ULL;    // 4 GiB line
constexpr std::uint64_t kElsewhere = 0x0000555500000000ULL;

// One made-up call and the action wanted for it. Arguments left out are zero, which for many calls
// has a meaning of its own, such as the caller itself or a null pointer. By default the call comes
// from kElsewhere, outside the leak checker's range.
struct Made {
  const char* what;
  long nr;
  std::uint64_t args[6];
  std::uint32_t want;
  std::uint64_t ip = kElsewhere;
  std::uint32_t arch = kArch;
};

class Filter : public ::testing::TestWithParam<Made> {};

TEST_P(Filter, RefusesWhatReachesBeyondTheProcess) {
  const Made& m = GetParam();
  static confine::Program p;
  // The program is static, so rows run in one process share it and build has to fill it afresh
  // each time. The assertion stops the test before run() could read a program that was not built.
  ASSERT_TRUE(
      confine::build({kSelf, {kFrom, kTo}, {kTracerFrom, kTracerTo}}, p));
  seccomp_data d{};
  d.nr = static_cast<int>(m.nr);
  d.arch = m.arch;
  d.instruction_pointer = m.ip;
  for (int i = 0; i < 6; ++i) {
    d.args[i] = m.args[i];
  }
  EXPECT_EQ(run(p, d), m.want) << m.what;
}

constexpr std::uint64_t kRw = PROT_READ | PROT_WRITE;
// A process id that is not kSelf, for calls aimed at another process.
constexpr std::uint64_t kOther = 1000;

// Several rows exist for one half of a 64-bit argument. A pointer of 1ULL << 32 has a zero low
// half, yet it is not null and must count as setting something. The carry row starts at
// 0x7f10fffff000 with length 0x134568001: the low halves carry, and the end is kFrom + 1, one byte
// inside. The wrapping row ends at 0x5554ffff0000, below its start, so comparing the ends alone
// would let it through. clone3 gets ENOSYS because its flags lie in memory that a filter cannot
// read, whereas clone passes them in a register.
INSTANTIATE_TEST_SUITE_P(
    Table, Filter,
    ::testing::Values(
        Made{"getpid", SYS_getpid, {}, kAllow},
        Made{"another architecture",
             SYS_getpid,
             {},
             SECCOMP_RET_KILL_PROCESS,
             kElsewhere,
             AUDIT_ARCH_I386},
        Made{"ptrace", SYS_ptrace, {16, 1}, kTrap},
        Made{"ptrace from the leak checker",
             SYS_ptrace,
             {16, 99},
             kAllow,
             kTracerFrom + 0x1000},
        Made{"ptrace from the leak checker's last byte",
             SYS_ptrace,
             {},
             kAllow,
             kTracerTo - 1},
        Made{"ptrace right past it", SYS_ptrace, {}, kTrap, kTracerTo},
        Made{"ptrace right before it", SYS_ptrace, {}, kTrap, kTracerFrom - 1},
        Made{"process_vm_writev", SYS_process_vm_writev, {kOther}, kTrap},
        Made{"kill of itself", SYS_kill, {kSelf, SIGABRT}, kAllow},
        Made{"kill of its group", SYS_kill, {0, SIGKILL}, kAllow},
        Made{"kill of another", SYS_kill, {kOther, SIGKILL}, kTrap},
        Made{"kill of every process",
             SYS_kill,
             {0xffffffffffffffffULL, 9},
             kTrap},
        Made{"tgkill of its own thread",
             SYS_tgkill,
             {kSelf, kSelf + 3, 6},
             kAllow},
        Made{"tgkill of another's", SYS_tgkill, {kOther, kOther, 6}, kTrap},
        Made{"sched_setaffinity of itself", SYS_sched_setaffinity, {0}, kTrap},
        Made{"setpriority of its own thread",
             SYS_setpriority,
             {PRIO_PROCESS, 0, 19},
             kAllow},
        Made{"setpriority of another",
             SYS_setpriority,
             {PRIO_PROCESS, kOther, 19},
             kTrap},
        // The filter cannot tell a thread's own id from another's: the
        // runner's guard makes that one as setpriority of 0.
        Made{"setpriority of its own thread by its id",
             SYS_setpriority,
             {PRIO_PROCESS, kSelf + 3, 19},
             kTrap},
        Made{"setpriority of its group",
             SYS_setpriority,
             {PRIO_PGRP, 0, 19},
             kTrap},
        Made{"setpriority of its user", SYS_setpriority, {PRIO_USER, 0}, kTrap},
        Made{"prlimit64 of itself, asked",
             SYS_prlimit64,
             {0, RLIMIT_NOFILE},
             kAllow},
        Made{"prlimit64 of its pid, asked",
             SYS_prlimit64,
             {kSelf, RLIMIT_NOFILE, 0, 0x1000},
             kAllow},
        Made{"prlimit64 of itself, set",
             SYS_prlimit64,
             {0, RLIMIT_NOFILE, 0x1000},
             kTrap},
        Made{"prlimit64 of itself, set past 4 GiB",
             SYS_prlimit64,
             {kSelf, RLIMIT_AS, 1ULL << 32},
             kTrap},
        Made{"prlimit64 of another", SYS_prlimit64, {kOther}, kTrap},
        Made{"a thread",
             SYS_clone,
             {CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD},
             kAllow},
        Made{"a process", SYS_clone, {SIGCHLD}, kTrap},
        Made{"clone3", SYS_clone3, {}, SECCOMP_RET_ERRNO | ENOSYS},
        Made{"execve", SYS_execve, {}, kTrap},
        Made{"setsid", SYS_setsid, {}, kTrap},
        Made{"personality, asked", SYS_personality, {0xffffffffULL}, kAllow},
        Made{"personality, set", SYS_personality, {ADDR_NO_RANDOMIZE}, kTrap},
        Made{"a handler of SIGSYS", SYS_rt_sigaction, {SIGSYS, 0x1000}, kTrap},
        Made{"SIGSYS's handler, asked",
             SYS_rt_sigaction,
             {SIGSYS, 0, 0x10},
             kAllow},
        Made{
            "a handler of SIGSEGV", SYS_rt_sigaction, {SIGSEGV, 0x1000}, kTrap},
        Made{"a handler of SIGBUS, past 4 GiB",
             SYS_rt_sigaction,
             {SIGBUS, 1ULL << 32},
             kTrap},
        Made{"SIGSEGV's handler, asked",
             SYS_rt_sigaction,
             {SIGSEGV, 0, 0x10},
             kAllow},
        Made{"a handler of SIGSEGV from the leak checker",
             SYS_rt_sigaction,
             {SIGSEGV, 0x1000},
             kAllow,
             kTracerFrom},
        Made{"a handler of SIGINT", SYS_rt_sigaction, {SIGINT, 0x1000}, kAllow},
        Made{
            "mprotect of the values", SYS_mprotect, {kFrom, kPage, kRw}, kTrap},
        Made{"mprotect of the guard",
             SYS_mprotect,
             {kFrom + kPage, 1, kRw},
             kTrap},
        Made{"mprotect of its last byte",
             SYS_mprotect,
             {kTo - 1, 1, kRw},
             kTrap},
        Made{"mprotect up to them",
             SYS_mprotect,
             {kFrom - kPage, kPage, kRw},
             kAllow},
        Made{"mprotect one byte into them",
             SYS_mprotect,
             {kFrom - kPage, kPage + 1, kRw},
             kTrap},
        Made{"mprotect right after them",
             SYS_mprotect,
             {kTo, kPage, kRw},
             kAllow},
        Made{"mprotect from the block below into them",
             SYS_mprotect,
             {kBlock - kPage, kPage + (kFrom - kBlock) + 1, kRw},
             kTrap},
        Made{"mprotect from the block below up to them",
             SYS_mprotect,
             {kBlock - kPage, kPage + (kFrom - kBlock), kRw},
             kAllow},
        Made{"mprotect of the block below",
             SYS_mprotect,
             {kBlock - kPage, kPage, kRw},
             kAllow},
        Made{"munmap of all below, 4 GiB or more",
             SYS_munmap,
             {0, 1ULL << 47},
             kTrap},
        Made{"mmap of a sanitizer's shadow, 12 GiB far below them",
             SYS_mmap,
             {0x0000100000000000ULL, 3ULL << 32, kRw,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED},
             kAllow},
        Made{"madvise of 8 GiB far below them",
             SYS_madvise,
             {0x0000100000000000ULL, 1ULL << 33, 4},
             kAllow},
        Made{"munmap of 8 GiB up to them",
             SYS_munmap,
             {kFrom - (1ULL << 33), 1ULL << 33},
             kAllow},
        Made{"munmap of 8 GiB one byte into them",
             SYS_munmap,
             {kFrom - (1ULL << 33), (1ULL << 33) + 1},
             kTrap},
        Made{"munmap of 4 GiB with a carry, one byte into them",
             SYS_munmap,
             {kBlock - (1ULL << 32) - kPage,
              (1ULL << 32) + kPage + (kFrom - kBlock) + 1},
             kTrap},
        Made{"munmap of 4 GiB with a carry, up to them",
             SYS_munmap,
             {kBlock - (1ULL << 32) - kPage,
              (1ULL << 32) + kPage + (kFrom - kBlock)},
             kAllow},
        Made{"munmap of 8 GiB from the block below past them",
             SYS_munmap,
             {kBlock - kPage, 1ULL << 33},
             kTrap},
        Made{"munmap of 8 GiB right after them",
             SYS_munmap,
             {kTo, 1ULL << 33},
             kAllow},
        Made{"munmap of 8 GiB from within them",
             SYS_munmap,
             {kFrom + kPage, 1ULL << 33},
             kTrap},
        Made{"munmap that wraps past 2^64",
             SYS_munmap,
             {kElsewhere, 0xffffffffffff0000ULL},
             kTrap},
        Made{"munmap of 8 GiB above their block",
             SYS_munmap,
             {kBlock + (1ULL << 32), 1ULL << 33},
             kAllow},
        Made{"madvise of the values", SYS_madvise, {kFrom, kPage, 4}, kTrap},
        Made{"madvise elsewhere", SYS_madvise, {kElsewhere, kPage, 4}, kAllow},
        Made{"mmap onto them",
             SYS_mmap,
             {kFrom, kPage, kRw, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED},
             kTrap},
        Made{"mmap with them as a hint",
             SYS_mmap,
             {kFrom, kPage, kRw, MAP_PRIVATE | MAP_ANONYMOUS},
             kAllow},
        Made{"mremap of them", SYS_mremap, {kFrom, kPage, kPage, 0}, kTrap},
        Made{"mremap onto them",
             SYS_mremap,
             {kElsewhere, kPage, kPage, MREMAP_MAYMOVE | MREMAP_FIXED, kFrom},
             kTrap},
        Made{"mremap with them unused",
             SYS_mremap,
             {kElsewhere, kPage, kPage, MREMAP_MAYMOVE, kFrom},
             kAllow}));

// The end is exclusive, yet it too must share the start's high half. The first refused range holds
// only the block's last two pages, but its end, 0x7f1300000000, already belongs to the next block.
// The reversed range shows that build itself reports failure on pages it cannot guard.
TEST(Filter, GuardsOnlyPagesWithinOneBlock) {
  EXPECT_TRUE(confine::guardable({kFrom, kTo}));
  EXPECT_FALSE(confine::guardable(
      {kBlock + 0xffffe000ULL, kBlock + 0x100000000ULL}));  // ends at it
  EXPECT_FALSE(confine::guardable(
      {kBlock + 0xfffff000ULL, kBlock + 0x100001000ULL}));  // across it
  confine::Program p;
  EXPECT_FALSE(confine::build({kSelf, {kTo, kFrom}, {0, 0}}, p));
}

// A leak checker range of {0, 0} is empty and must match no instruction pointer. Address 0 is
// tried because it equals both ends, so an inclusive comparison would let it through; kTracerFrom
// is allowed in the table's filter and must be refused in this one.
TEST(Filter, RefusesEveryTraceWithoutALeakChecker) {
  static confine::Program p;
  ASSERT_TRUE(confine::build({kSelf, {kFrom, kTo}, {0, 0}}, p));
  seccomp_data d{};
  d.nr = SYS_ptrace;
  d.arch = kArch;
  for (const std::uint64_t ip : {std::uint64_t{0}, kTracerFrom, kElsewhere}) {
    d.instruction_pointer = ip;
    EXPECT_EQ(run(p, d), kTrap) << ip;
  }
}

}  // namespace
