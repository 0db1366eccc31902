// What the judge and a runner say to each other. The runner is the process
// that holds the routine under test; the judge sends it one Request per call
// of buscar on the runner's fd 3 and reads one Reply on its fd 4. Both are
// fixed-size records of plain integers, written whole: a reply of the wrong
// size or without its magic and sequence number means that something in the
// runner's process (the routine, most likely) wrote where it must not.
#ifndef JUDGE_PROTOCOL_H
#define JUDGE_PROTOCOL_H

#include <cstdint>

namespace protocol {

constexpr int kRequestFd = 3;
// Started with this as its only argument, the runner only says kReady on
// its reply fd once it could confine itself, and ends.
constexpr const char* kProbe = "--probe";
constexpr int kReplyFd = 4;
// The sanitizers' reports, which the runner sends here, on a pipe of the
// judge's, before any code of the routine's runs: standard error is the
// routine's to close or point elsewhere. What else comes on it is the
// routine's own writing, which can only tell against it: the judge reads
// no sign there that would spare a routine a check.
constexpr int kReportFd = 5;

// A runner built under a sanitizer ends each call that returned with a line
// of its own on kReportFd, once its sanitizer has had its say (the leak
// check, in AddressSanitizer's): kReportClosing, the request's seq, a blank
// and the leak check's result (1: leaks found, 0: none, -1: no leak check
// here), and a newline. A call without it lost the sanitizer's channel, and
// whatever the sanitizer wrote on it.
constexpr const char* kReportClosing = "runner: reported on call ";

// The sanitizers' own exit status once they have found a fault, as the
// runner's options set it.
constexpr int kSanitizerStatus = 66;

// The runner's exit status when it can no longer write its reply: the
// reply pipe was closed inside its process (by the routine: the judge
// never closes its end before the runner ends). A routine that exits with
// it itself is told that it closed the pipes: a fault either way.
constexpr int kLostPipesStatus = 87;

constexpr std::uint32_t kRequestMagic = 0x4a524551;  // "JREQ"
constexpr std::uint32_t kReplyMagic = 0x4a524550;    // "JREP"

// The values a request carries. A call may claim more (any n up to
// INT32_MAX, which no pipe could carry): buscar is then given these, and
// only the first 64 can be selected anyway; or fewer, down to INT32_MIN,
// which is taken as 0.
constexpr int kMaxValues = 64;

// Starts the seam records one by one; a routine may ask for more, and those
// are refused and counted.
constexpr int kMaxStarts = 64;

// When the seam lets each worker run.
enum Pace : std::uint8_t {
  kFree = 0,      // at once, as without the seam
  kHeld = 1,      // only once the routine joins it: an answer read before the
                  // join is always still unset
  kAhead = 2,     // to its end before its pthread_create returns: an answer
                  // read at any time after the start is always set
  kTogether = 3,  // all at once, when the eighth start has returned: no
                  // worker ends before another begins
  kReversed = 4,  // one at a time, when the eighth start has returned, the
                  // last started first: the highest range ends first
  kPaired = 5,    // every start but 0 and 1 at once, when the eighth start
                  // has returned, then 0 and 1 at one moment (lagNs apart),
                  // once the others have ended: the two workers with the
                  // smallest answers end, and fold, at once
};

// The most that a paired pace may hold one worker of a pair back by.
constexpr std::int32_t kMaxLagNs = 1000000;

// Reply::pairGapNs when starts 0 and 1 did not both run their bodies; a gap
// is otherwise held to within kMaxGapNs either way.
constexpr std::int32_t kNoGap = INT32_MIN;
constexpr std::int32_t kMaxGapNs = 1000000000;

struct Request {
  std::uint32_t magic;   // kRequestMagic
  std::uint32_t seq;     // echoed in the reply
  std::int32_t n;        // buscar's n; its a holds values[0..min(n, 64) - 1]
  std::int32_t failAt;   // 0-based start that fails; -1: none
  std::uint8_t failAll;  // every start fails
  std::uint8_t pace;     // a Pace
  std::uint8_t countThreads;  // wait, after the call, until the threads
                              // just joined have left /proc, so that
                              // liveThreads is exact; slower
  std::uint8_t skipBody;      // 1 + the 0-based start whose thread never runs
                              // its body; 0: none
  std::int32_t values[kMaxValues];
  std::int32_t lagNs;  // kPaired: how long the first of each pair waits after
                       // their moment, or the second, when negative; at
                       // most kMaxLagNs either way
};

enum class Outcome : std::uint32_t {
  kReturned = 1,       // buscar returned; answer holds its answer
  kWroteValues = 2,    // buscar wrote into the read-only values
  kReadPast = 3,       // buscar read past a[n - 1]
  kSignal = 4,         // a fatal signal arrived; signal holds it
  kRunaway = 5,        // buscar kept asking for thread starts; starts holds
                       // how many, when the runner gave up on the call
  kRefused = 6,        // the routine made a system call that the runner's
                       // filter refuses; syscall holds its number. seq is 0
                       // when it came before the first request (a static
                       // constructor's)
  kReady = 7,          // only to --probe: the runner, its sanitizer's runtime
                       // and its filter are up, and no code of the routine's
                       // has run
  kUp = 8,             // seq 0, before the first request: the runner's main
                       // has begun, so the routine's static constructors have
                       // all returned
  kThreadsBefore = 9,  // buscar was not called: threads besides the runner's
                       // and its runtime's were alive before the call (a
                       // pool kept between calls, or started by a
                       // constructor)
  // The runner could not list its threads in /proc/self/task, before the
  // call (buscar was then not called) or right after it (syscall is then
  // 1, and answer and the rest hold what it did); signal holds the errno of
  // the failed open.
  kThreadsUnseen = 10,
  // A fatal signal in the judge's own code in the runner (its thread seam,
  // or its main after the call), not the routine's; signal holds it.
  kOwnFault = 11,
};

// Starts in one call after which the runner gives up on it: a routine that
// retries a failed start for ever would otherwise never return.
constexpr std::uint64_t kRunawayStarts = std::uint64_t{1} << 16;

struct Reply {
  std::uint32_t magic;  // kReplyMagic
  std::uint32_t seq;    // the request's
  Outcome outcome;
  std::int32_t signal;   // for kSignal
  std::uint64_t answer;  // for kReturned
  // What the routine did with threads during the call.
  std::uint64_t starts;     // pthread_create calls, counted without overflow
  std::int32_t started;     // of the first kMaxStarts, those that succeeded
  std::int32_t joins;       // joins of a started, unjoined thread
  std::int32_t strayJoins;  // joins of a thread never started or joined twice
  std::int32_t startsBeforeFirstJoin;  // -1 while nothing was joined
  std::int32_t unjoined;               // started threads never joined
  std::int32_t firstUnjoined;  // lowest start index left unjoined; -1: none
  std::int32_t sharedArgs;     // starts whose argument another start also got
  std::int32_t firstJoined;    // start index of the first join; -1: none
  std::int32_t liveThreads;    // threads of the process besides the caller,
                               // right after the call (seen in /proc)
  std::int32_t syscall;        // for kRefused
  std::int32_t unpaced;        // workers that the pace could not keep, because
                               // buscar waited for them other than by a join
  std::int32_t pairsMet;       // kPaired: 1 when starts 0 and 1 went at one
                               // moment, each on a processor of its own
  std::int32_t pairGapNs;      // how long after start 0's body start 1's
                               // returned, in steady-clock ns (negative:
                               // before); kNoGap when one never ran
};

}  // namespace protocol

#endif
