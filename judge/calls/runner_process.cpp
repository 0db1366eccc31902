#include "runner_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "call_ending.h"
#include "child_process.h"
#include "clock.h"
#include "pipe_io.h"
#include "runner_tasks.h"
#include "sanitized_build.h"
#include "terminal.h"

namespace judge {

namespace {

// How long a runner may take to come up before any request: a sanitizer's
// runtime that cannot map its memory may also never come up at all.
constexpr double kProbeLimitMs = 10000;

// How long a runner on its way out may take to say its last words and end.
constexpr double kLastWordsMs = 5000;

void closeFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Closes both ends of each of the first count of pairs.
void closePairs(int (*pairs)[2], int count) {
  for (int k = 0; k < count; ++k) {
    close(pairs[k][0]);
    close(pairs[k][1]);
  }
}

// Opens the pairs of ends of a runner's five pipes, its standard output and
// error (pairs[2] and [3]) on terminals when r says so; false, with none
// left open, when one cannot be made.
bool openPairs(const Runner& r, int (*pairs)[2]) {
  for (int k = 0; k < 5; ++k) {
    const bool terminal = r.terminal && (k == 2 || k == 3);
    if (!(terminal ? openTerminal(pairs[k])
                   : pipe2(pairs[k], O_CLOEXEC) == 0)) {
      closePairs(pairs, k);
      return false;
    }
  }
  return true;
}

// Starts command as r's process, in a fresh folder beside r's program.
bool launch(Runner& r, std::vector<std::string> command) {
  ChildStart s;
  if (!runnerPipes(r, s)) {
    return false;
  }
  s.command = std::move(command);
  s.env = r.env;
  s.besideOf = r.command.back();
  s.fixedLayout = r.fixedLayout;
  Child child = startChild(s);
  for (int fd = 1; fd <= protocol::kReportFd; ++fd) {
    close(s.fds[fd]);
  }
  r.pid = child.pid;
  r.work = std::move(child.folder);
  if (r.pid < 0) {
    stop(r);
    return false;
  }
  return true;
}

// Starts the runner with nothing but the probe's argument: no code of the
// routine's runs then, so whatever keeps it from saying kReady is the
// machine's doing (a sanitizer's runtime that cannot map its memory, a
// kernel without seccomp), never the routine's.
void probe(Runner& r) {
  std::vector<std::string> command = r.command;
  command.emplace_back(protocol::kProbe);
  if (!launch(r, command)) {
    return;
  }
  closeFd(r.requests);
  protocol::Reply reply{};
  std::string out;
  std::string err;
  std::string log;
  readUntilClosed(r.out, r.err, r.log, out, err, log,
                  deadlineIn(kProbeLimitMs));
  const bool said = readWhole(r.replies, &reply, sizeof reply);
  const int status = reapWithin(r.pid, 1000);
  stop(r);
  const bool up = said && reply.magic == protocol::kReplyMagic &&
                  reply.outcome == protocol::Outcome::kReady &&
                  WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.probed = up ? 1 : -1;
  r.probe = out + err + log;
}

bool start(Runner& r) {
  if (r.probed == 0) {
    probe(r);
  }
  return r.probed > 0 && launch(r, r.command);
}

// A call that found no runner and could not start one.
Call notStarted(const Runner& r) {
  Call c{};
  c.ended = r.probed < 0 ? Ended::kNoRuntime : Ended::kNoStart;
  c.probe = r.probe;
  return c;
}

// The request for the call q, numbered seq.
protocol::Request encode(const CallRequest& q, std::uint32_t seq) {
  protocol::Request request{};
  request.magic = protocol::kRequestMagic;
  request.seq = seq;
  request.n = q.n.value_or(static_cast<std::int32_t>(q.values.size()));
  request.skipBody = static_cast<std::uint8_t>(q.skipAt + 1);
  request.failAt = q.failAt;
  request.failAll = q.failAll ? 1 : 0;
  request.pace = q.pace;
  request.countThreads = q.countThreads ? 1 : 0;
  request.lagNs =
      std::clamp(q.lagNs, -protocol::kMaxLagNs, protocol::kMaxLagNs);
  for (std::size_t k = 0; k < q.values.size() && k < protocol::kMaxValues;
       ++k) {
    request.values[k] = q.values[k];
  }
  return request;
}

// Writes the request to the runner; false when it is gone.
bool send(Runner& r, const protocol::Request& request) {
  return writeWhole(r.requests, &request, sizeof request);
}

// What a call gathers while it waits: what the runner wrote, what the
// kernel showed of it, what came of the reply.
struct Gathered {
  Call call{};  // its out, err, ms and observed
  Watch watch;
  Exchange seen{};
};

// What came on the reply pipe now, added to x; a Waited once the reply is
// whole or the pipe closed, nothing while it is still to come.
std::optional<Waited> readReply(int fd, Exchange& x) {
  auto* into = reinterpret_cast<char*>(&x.reply);
  const ssize_t got = read(fd, into + x.have, sizeof x.reply - x.have);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
    return std::nullopt;
  }
  if (got <= 0) {
    return Waited::kClosed;
  }
  x.have += static_cast<std::size_t>(got);
  if (x.have < sizeof x.reply) {
    return std::nullopt;
  }
  return Waited::kWhole;
}

// One wait on the runner's pipes, at most until d: reads its output and
// its reply; a Waited once the wait is over, nothing while it goes on.
std::optional<Waited> step(Runner& r, const CallRequest& q, const Deadline& d,
                           Gathered& g) {
  const double left = msLeft(d);
  if (left <= 0) {
    return Waited::kTimedOut;
  }
  pollfd p[4] = {{r.replies, POLLIN, 0},
                 {r.out, POLLIN, 0},
                 {r.err, POLLIN, 0},
                 {r.log, POLLIN, 0}};
  // A watched call is read often, so that a worker that ends before the
  // call does is seen with nearly all its time, and each worker's part of
  // the work is known.
  const int most = q.observe ? 3 : 100;
  const int timeout = left > most ? most : static_cast<int>(left) + 1;
  if (poll(p, 4, timeout) < 0 && errno != EINTR) {
    return Waited::kPollFailed;
  }
  if (q.observe) {
    watchSample(g.watch);
  }
  // A stream that hung up (the routine closed its end, say) is ended: it
  // is closed here, or every later poll would return at once on it.
  for (int k = 1; k < 4; ++k) {
    int& fd = k == 1 ? r.out : k == 2 ? r.err : r.log;
    std::string& to = k == 1 ? g.call.out : k == 2 ? g.call.err : g.call.log;
    if (p[k].revents != 0 && !readSome(fd, to)) {
      closeFd(fd);
    }
  }
  return p[0].revents != 0 ? readReply(r.replies, g.seen) : std::nullopt;
}

// Waits for the reply to the request just sent, the runner's end, or d;
// the exchange's time ends then. With a reply, what the runner wrote
// before it is read too.
void await(Runner& r, const CallRequest& q, const Deadline& d, Gathered& g) {
  std::optional<Waited> waited;
  while (!waited) {
    waited = step(r, q, d, g);
  }
  g.seen.waited = *waited;
  g.call.ms = msSince(d.start);
  if (g.seen.waited == Waited::kWhole || g.seen.waited == Waited::kPollFailed) {
    if (q.observe) {
      g.call.observed = watchEnd(g.watch);
    }
    // What was written before the reply is in the pipes by now.
    readAvailable(r.out, g.call.out);
    readAvailable(r.err, g.call.err);
    readAvailable(r.log, g.call.log);
  }
}

// A runner on its way out: its last words (a sanitizer's report, say) may
// still be in the pipes. Returns its wait status, once it has ended.
int lastWords(Runner& r, Call& c) {
  readUntilClosed(r.out, r.err, r.log, c.out, c.err, c.log,
                  deadlineIn(kLastWordsMs));
  const int status = reapWithin(r.pid, kLastWordsMs);
  stop(r);
  return status;
}

// Does with the runner what after says; its wait status, when it ended.
int settle(Runner& r, After after, Call& c) {
  if (after == After::kEnding) {
    return lastWords(r, c);
  }
  if (after == After::kStopped) {
    stop(r);
  }
  return 0;
}

}  // namespace

bool runnerPipes(Runner& r, ChildStart& s) {
  int pairs[5][2];
  if (!openPairs(r, pairs)) {
    return false;
  }
  int* requests = pairs[0];
  int* replies = pairs[1];
  int* out = pairs[2];
  int* err = pairs[3];
  int* log = pairs[4];
  r.requests = requests[1];
  r.replies = replies[0];
  r.out = out[0];
  r.err = err[0];
  r.log = log[0];
  s.fds[1] = out[1];
  s.fds[2] = err[1];
  s.fds[3] = requests[0];
  s.fds[4] = replies[1];
  s.fds[protocol::kReportFd] = log[1];
  for (int fd : {r.replies, r.out, r.err, r.log}) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void closeRunnerPipes(Runner& r) {
  for (int* fd : {&r.requests, &r.replies, &r.out, &r.err, &r.log}) {
    closeFd(*fd);
  }
}

namespace {

// The threads that a runner has of its own: the one that calls buscar, and
// one that a sanitizer's runtime may keep (ThreadSanitizer's, started with
// the process's first thread start, which the runner makes before the
// first call).
int ownTasks(const Runner& r) { return r.fixedLayout ? 2 : 1; }

// The runner's threads right before a call, as the judge lists them, once
// any that ended in the call before have left /proc (a moment at most).
TaskList tasksBefore(const Runner& r) {
  if (r.inner < 0) {
    TaskList none;
    none.error = ESRCH;
    return none;
  }
  return tasksAtMost(r.inner, ownTasks(r));
}

// The call not made, since the judge's list of the runner's threads showed
// others besides its own, or could not be read; the runner is stopped, and
// what it wrote as it came up is kept.
Call notCalled(Runner& r, const TaskList& before, const Call& early) {
  stop(r);
  Call c = early;
  c.reply = protocol::Reply{};
  c.reply.startsBeforeFirstJoin = -1;
  c.reply.firstUnjoined = -1;
  c.reply.firstJoined = -1;
  c.reply.signal = before.error;
  c.ended = before.error != 0 ? Ended::kThreadsUnseen : Ended::kThreadsBefore;
  c.unseenByJudge = before.error != 0;
  c.early = false;
  return c;
}

// Whether the runner has threads now that before did not list, at a glance:
// threads that a call left behind, or that had yet to leave /proc.
bool leftAny(const Runner& r, const TaskList& before) {
  const TaskList now = listTasks(r.inner);
  if (now.error != 0 || now.count > kListedTasks) {
    return true;
  }
  for (int i = 0; i < now.count; ++i) {
    bool known = false;
    for (int k = 0; k < before.count && k < kListedTasks && !known; ++k) {
      known = before.tid[k] == now.tid[i];
    }
    if (!known) {
      return true;
    }
  }
  return false;
}

// Files on c, a call that returned, the threads that it left alive as the
// judge listed them; a list that could not be read (outlived < 0, error
// its errno) ends it as one whose threads are unseen.
void outlivedBy(Call& c, int outlived, int error) {
  if (outlived >= 0) {
    c.outlived = outlived;
    return;
  }
  c.ended = Ended::kThreadsUnseen;
  c.reply.signal = error;
  c.reply.syscall = 1;
  c.unseenByJudge = true;
}

}  // namespace

Runner makeRunner(const std::vector<std::string>& prefix,
                  const std::string& program,
                  const std::vector<std::string>& env) {
  Runner r;
  r.command = prefix;
  r.command.push_back(absolutePath(program));
  r.env = env;
  const std::size_t slash = program.rfind('/');
  const std::string name =
      slash == std::string::npos ? program : program.substr(slash + 1);
  // A judge built under a sanitizer comes with runners that all are.
  r.fixedLayout = kSanitizedBuild || name.rfind("runner_", 0) == 0;
  return r;
}

bool adoptOrphans() { return becomeSubreaper(); }

void stop(Runner& r) {
  closeFd(r.requests);
  closeFd(r.replies);
  closeFd(r.out);
  closeFd(r.err);
  closeFd(r.log);
  endChild(r.pid, r.work);
  r.inner = -1;
}

// Waits, for q's time limit at most, until the runner r, just started,
// says that it is up: the routine's static constructors have all returned.
// False when it does not: then early.call tells how the runner ended, with
// early set. What the runner wrote meanwhile is in early.call either way.
bool cameUp(Runner& r, const CallRequest& q, Gathered& early) {
  CallRequest unwatched = q;
  unwatched.observe = false;
  await(r, unwatched, deadlineIn(q.limitMs), early);
  const protocol::Reply& hello = early.seen.reply;
  if (early.seen.waited == Waited::kWhole &&
      hello.magic == protocol::kReplyMagic && hello.seq == 0 &&
      hello.outcome == protocol::Outcome::kUp) {
    return true;
  }
  early.seen.seq = 0;
  early.seen.waitStatus = settle(r, runnerAfter(early.seen), early.call);
  const Call how = classify(early.seen);
  early.call.ended = how.ended;
  early.call.reply = how.reply;
  early.call.signal = how.signal;
  early.call.status = how.status;
  early.call.early = true;
  return false;
}

Call callBuscar(Runner& r, const CallRequest& q) {
  const bool fresh = r.pid < 0;
  if (fresh && !start(r)) {
    return notStarted(r);
  }
  Gathered early;
  early.call.terminal = r.terminal;
  if (fresh && !cameUp(r, q, early)) {
    return early.call;
  }
  if (fresh) {
    r.inner = findRunner(r.pid, r.command.back());
  }
  const TaskList before = tasksBefore(r);
  if (before.error != 0 || before.count > ownTasks(r)) {
    return notCalled(r, before, early.call);
  }
  const protocol::Request request = encode(q, ++r.seq);
  Gathered g;
  g.call.terminal = r.terminal;
  g.call.out = early.call.out;
  g.call.err = early.call.err;
  g.call.log = early.call.log;
  if (q.observe) {
    watchBegin(g.watch, r.pid, r.command.back());
  }
  const Deadline d = deadlineIn(q.limitMs);
  if (send(r, request)) {
    await(r, q, d, g);
  } else {
    g.seen.waited = Waited::kUnsent;
  }
  g.seen.seq = request.seq;
  const After after = runnerAfter(g.seen);
  // Looked at while the runner still runs, whatever its own count says.
  const bool look = q.countThreads && after != After::kEnding &&
                    g.seen.waited == Waited::kWhole &&
                    g.seen.reply.outcome == protocol::Outcome::kReturned;
  int error = 0;
  const int outlived = look ? tasksOutliving(r.inner, before, error) : 0;
  // A call that the threads' rules do not judge may still leave threads
  // behind, which would pile up from call to call: the next call gets a
  // fresh runner instead, as it does when the runner's own count says so.
  const bool left = !look && after == After::kStays && leftAny(r, before);
  g.seen.waitStatus =
      settle(r, outlived != 0 || left ? After::kStopped : after, g.call);
  if (g.seen.waited == Waited::kUnsent) {
    g.call.ms = msSince(d.start);  // with the runner's end
  }
  const Call how = classify(g.seen);
  g.call.ended = how.ended;
  g.call.reply = how.reply;
  g.call.signal = how.signal;
  g.call.status = how.status;
  if (look && g.call.ended == Ended::kReturned) {
    outlivedBy(g.call, outlived, error);
  }
  return g.call;
}

}  // namespace judge
