// The runner: the process that holds the routine under test, its thread
// seam and its guards, and nothing that decides a verdict. It reads one
// Request at a time from the judge, calls buscar once on a guarded copy of
// its values, and writes back one Reply: the answer and what the routine did
// with threads. It ends when the judge closes the request pipe. Before any
// of this, and before the routine's static constructors, runner_first.cpp
// has confined the process.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "buscar.h"
#include "pipe_io.h"
#include "protocol.h"
#include "routine_guard.h"
#include "sanitized_build.h"
#include "thread_seam.h"

namespace {

// The threads of this process, the calling one included, as /proc lists
// them; -1 when it cannot be read, with errno saying why (EMFILE: the
// routine left no descriptor free).
int threadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    errno = errno != 0 ? errno : EIO;
    return -1;
  }
  int count = 0;
  // The runner's own stream, read by one thread.
  while (const dirent* entry =
             readdir(tasks)) {  // NOLINT(concurrency-mt-unsafe)
    if (entry->d_name[0] != '.') {
      ++count;
    }
  }
  closedir(tasks);
  return count;
}

// How long after start 0's body start 1's returned, held to
// protocol::kMaxGapNs either way; protocol::kNoGap when one never ran.
std::int32_t pairGap(const seam::Log& log) {
  if (seam::recorded(log) < 2 || log.start[0].ended == 0 ||
      log.start[1].ended == 0) {
    return protocol::kNoGap;
  }
  const std::int64_t gap = log.start[1].ended - log.start[0].ended;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(gap, -protocol::kMaxGapNs, protocol::kMaxGapNs));
}

// What the log of the call says, in the reply's terms.
void describe(const seam::Log& log, protocol::Reply& r) {
  const int recorded = seam::recorded(log);
  r.starts = log.starts;
  r.joins = log.joins;
  r.strayJoins = log.strayJoins;
  r.startsBeforeFirstJoin = log.startsBeforeFirstJoin;
  r.firstJoined = log.firstJoined;
  r.unpaced = log.unpaced;
  r.pairsMet = log.pairsMet;
  r.pairGapNs = pairGap(log);
  for (int i = 0; i < recorded; ++i) {
    const seam::Start& s = log.start[i];
    if (!s.started) {
      continue;
    }
    ++r.started;
    if (s.joins == 0) {
      ++r.unjoined;
      if (r.firstUnjoined < 0) {
        r.firstUnjoined = i;
      }
    }
    for (int j = 0; j < recorded; ++j) {
      if (j != i && log.start[j].started && log.start[j].arg == s.arg) {
        ++r.sharedArgs;
        break;
      }
    }
  }
}

// The threads of the process besides the caller and the runtime's, once
// those that were just joined have left /proc: a joined thread may linger
// there for a moment after pthread_join returns. Unjoined ones stay. -1
// when they cannot be counted, with errno saying why.
int settledThreads(int baseline, int unjoined) {
  if (baseline < 0) {
    return -1;
  }
  int extra = 0;
  for (int i = 0; i < 100; ++i) {
    const int now = threadCount();
    if (now < 0) {
      return -1;
    }
    extra = now - baseline;
    if (extra <= unjoined) {
      break;
    }
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  return extra;
}

// Waits, for a moment at most, until thread tid has left /proc, so that the
// first call's baseline holds only threads that stay.
void waitGone(long tid) {
  if (tid < 0) {
    return;
  }
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld", tid);
  for (int i = 0; i < 200 && access(path, F_OK) == 0; ++i) {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// Whether threads besides floor (the runner's and its runtime's) are alive
// now, once those joined in the last call have left /proc: a joined thread
// may linger there for a moment after pthread_join returns. 1: they are;
// 0: none is; -1: they cannot be counted, with errno saying why.
int othersAlive(int floor) {
  for (int i = 0; i < 100; ++i) {
    const int now = threadCount();
    if (now < 0) {
      return -1;
    }
    if (now <= floor) {
      return 0;
    }
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
  return 1;
}

// Tells the judge that buscar was not called for request seq, since other
// threads were alive before it.
void refuseCall(std::uint32_t seq) {
  protocol::Reply r{};
  r.magic = protocol::kReplyMagic;
  r.seq = seq;
  r.outcome = protocol::Outcome::kThreadsBefore;
  r.startsBeforeFirstJoin = -1;
  r.firstUnjoined = -1;
  r.firstJoined = -1;
  static_cast<void>(judge::writeWhole(protocol::kReplyFd, &r, sizeof r));
}

// Tells the judge that the threads of this process could not be counted
// for request seq, for the reason error: before the call, when r is null
// (buscar was then not called), or right after it, with what the call did.
void tellUnseen(std::uint32_t seq, int error, const protocol::Reply* after) {
  protocol::Reply r{};
  if (after != nullptr) {
    r = *after;
  }
  r.magic = protocol::kReplyMagic;
  r.seq = seq;
  r.outcome = protocol::Outcome::kThreadsUnseen;
  r.signal = error;
  r.syscall = after != nullptr ? 1 : 0;
  if (after == nullptr) {
    r.startsBeforeFirstJoin = -1;
    r.firstUnjoined = -1;
    r.firstJoined = -1;
  }
  static_cast<void>(judge::writeWhole(protocol::kReplyFd, &r, sizeof r));
}

// Ends what the sanitizer said of call seq with the closing line, whose
// absence tells the judge that the channel was lost; leaks is the leak
// check's result. A channel that the routine closed takes nothing.
void closeReports(std::uint32_t seq, int leaks) {
  if (!judge::kSanitizedBuild) {
    return;
  }
  char line[96];
  const int size =
      std::snprintf(line, sizeof line, "%s%u %d\n", protocol::kReportClosing,
                    static_cast<unsigned>(seq), leaks);
  if (size > 0 && static_cast<std::size_t>(size) < sizeof line) {
    static_cast<void>(judge::writeWhole(protocol::kReportFd, line,
                                        static_cast<std::size_t>(size)));
  }
}

bool valid(const protocol::Request& q) {
  return q.magic == protocol::kRequestMagic && q.pace <= protocol::kPaired &&
         q.failAt >= -1 && q.failAt < protocol::kMaxStarts &&
         q.skipBody <= protocol::kMaxStarts &&
         q.lagNs >= -protocol::kMaxLagNs && q.lagNs <= protocol::kMaxLagNs;
}

}  // namespace

bool guard::inRunner() { return true; }

int main() {
  // Whatever the routine prints must reach the judge during the very call
  // that printed it, not at the end of the process.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  // The guarded pages, the handlers of faults and the filter are in place
  // already (runner_first).
  // Only the routine's constructors can have started threads before main.
  // Those that have ended are not alive, once they have left /proc; those
  // still running, kept as a pool, show as threads alive before the first
  // call. A sanitizer's own thread, started with the first thread start of
  // the process (the seam's warm-up, or a constructor's), is neither: it is
  // part of the floor, or it would count as one that the routine left
  // running, and every call would need a fresh runner.
  seam::settle();
  waitGone(seam::warmUp());
  const int atMain = threadCount();
  const int atMainError = atMain < 0 ? errno : 0;
  const int floor = atMain < 0 ? -1 : atMain - seam::running();
  // The routine's static constructors have all returned by now: a fault in
  // one of them is told apart from a fault of buscar's.
  guard::up();
  guard::setOwnCheck(seam::inOwnCode);
  protocol::Request q{};
  while (judge::readWhole(protocol::kRequestFd, &q, sizeof q)) {
    if (!valid(q)) {
      return 2;
    }
    seam::Options options;
    options.failAt = q.failAt;
    options.failAll = q.failAll != 0;
    options.hold = q.pace == protocol::kHeld;
    options.ahead = q.pace == protocol::kAhead;
    options.together = q.pace == protocol::kTogether;
    options.reversed = q.pace == protocol::kReversed;
    options.paired = q.pace == protocol::kPaired;
    options.lagNs = q.lagNs;
    options.skipAt = static_cast<int>(q.skipBody) - 1;
    options.runawayAt = protocol::kRunawayStarts;
    options.onRunaway = guard::runaway;
    options.onRefused = guard::refuse;
    options.onSkipStall = guard::blankValues;
    // A count that cannot be made is no count of none: the call is not
    // made, and the judge is told why.
    const int alive = atMain < 0 ? -1 : othersAlive(floor);
    if (alive != 0) {
      if (alive > 0) {
        refuseCall(q.seq);
      } else {
        tellUnseen(q.seq, atMain < 0 ? atMainError : errno, nullptr);
      }
      return 1;
    }
    seam::reset(options);
    guard::watch(q.seq);
    const std::int32_t* a = nullptr;
    if (!guard::readOnlyCopy(q.values, q.n, a)) {
      return 2;
    }
    // Counted afresh at each call: runtimes such as ThreadSanitizer start
    // threads of their own when they see fit.
    const int baseline = threadCount();
    const int baselineError = baseline < 0 ? errno : 0;
    const std::uint64_t answer = buscar(a, q.n);
    // From here to the next request, the runner's own code runs.
    const seam::OwnCode own;
    protocol::Reply r{};
    r.magic = protocol::kReplyMagic;
    r.seq = q.seq;
    r.outcome = protocol::Outcome::kReturned;
    r.answer = answer;
    r.startsBeforeFirstJoin = -1;
    r.firstUnjoined = -1;
    r.firstJoined = -1;
    describe(seam::log(), r);
    const int live = q.countThreads != 0 ? settledThreads(baseline, r.unjoined)
                                         : threadCount();
    if (baseline < 0 || live < 0) {
      tellUnseen(q.seq, baseline < 0 ? baselineError : errno, &r);
      return 1;
    }
    r.liveThreads = q.countThreads != 0 ? live : live - baseline;
    seam::joinLeftovers();
    closeReports(q.seq, seam::reportLeaks());
    if (!judge::writeWhole(protocol::kReplyFd, &r, sizeof r)) {
      return protocol::kLostPipesStatus;
    }
  }
  // The judge ends the requests with their pipe's end; a descriptor that
  // is gone was closed in here, by the routine.
  return fcntl(protocol::kRequestFd, F_GETFD) < 0 ? protocol::kLostPipesStatus
                                                  : 0;
}
