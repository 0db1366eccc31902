// The thread seam's paces on routines written here: workers held until
// their joins, but let go when the routine waits for them otherwise;
// workers released together; a start whose body never runs; starts and
// joins made by many threads at once; joins that may fail, detached
// threads, and the attributes of a start.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "start_attr.h"
#include "thread_seam.h"

namespace {

constexpr int kWorkers = 8;

// What a worker of these routines sees and leaves.
struct Record {
  std::atomic<int>* counter;  // read when the body begins
  int seen;                   // the counter then
  bool ran;                   // the body ran
  pthread_barrier_t* meet;    // waited at after the body, when set
};

void* body(void* p) {
  auto* r = static_cast<Record*>(p);
  r->seen = r->counter->load();
  r->ran = true;
  if (r->meet != nullptr) {
    pthread_barrier_wait(r->meet);
  }
  return nullptr;
}

// A routine: counts up before each start (before each join with
// countJoins), starts eight workers, then joins them in order; returns how
// many starts succeeded.
int startAndJoin(Record (&records)[kWorkers], std::atomic<int>& counter,
                 bool countJoins, pthread_barrier_t* meet = nullptr) {
  pthread_t handle[kWorkers];
  int started = 0;
  for (int i = 0; i < kWorkers; ++i) {
    records[i] = Record{&counter, -1, false, meet};
    if (!countJoins) {
      ++counter;
    }
    if (pthread_create(&handle[i], nullptr, body, &records[i]) != 0) {
      break;
    }
    ++started;
  }
  for (int i = 0; i < started; ++i) {
    if (countJoins) {
      ++counter;
    }
    pthread_join(handle[i], nullptr);
  }
  return started;
}

class Seam : public ::testing::Test {
 protected:
  void TearDown() override {
    seam::joinLeftovers();
    seam::reset();
  }
};

TEST_F(Seam, HeldWorkersRunOnlyOnceJoined) {
  seam::Options o;
  o.hold = true;
  seam::reset(o);
  Record records[kWorkers];
  std::atomic<int> joins{0};
  ASSERT_EQ(startAndJoin(records, joins, true), kWorkers);
  EXPECT_EQ(seam::log().unpaced, 0);
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_GE(records[i].seen, i + 1) << "worker " << i;
  }
}

TEST_F(Seam, WorkersThatWaitForEachOtherAreLetGoInEveryPace) {
  struct PaceCase {
    const char* name;
    bool hold;
    bool ahead;
    bool together;
    bool reversed;
    bool paired;
  };
  for (const PaceCase& c :
       {PaceCase{"hold", true, false, false, false, false},
        PaceCase{"ahead", false, true, false, false, false},
        PaceCase{"together", false, false, true, false, false},
        PaceCase{"reversed", false, false, false, true, false},
        PaceCase{"paired", false, false, false, false, true}}) {
    SCOPED_TRACE(c.name);
    seam::Options o;
    o.hold = c.hold;
    o.ahead = c.ahead;
    o.together = c.together;
    o.reversed = c.reversed;
    o.paired = c.paired;
    seam::reset(o);
    pthread_barrier_t meet;
    pthread_barrier_init(&meet, nullptr, kWorkers);
    Record records[kWorkers];
    std::atomic<int> counter{0};
    ASSERT_EQ(startAndJoin(records, counter, false, &meet), kWorkers);
    pthread_barrier_destroy(&meet);
    for (const Record& r : records) {
      EXPECT_TRUE(r.ran);
    }
    // Only the paces that keep workers apart had to give up.
    EXPECT_EQ(seam::log().unpaced > 0, !c.together);
  }
}

TEST_F(Seam, TogetherReleasesTheWorkersOnceTheEighthStartReturned) {
  seam::Options o;
  o.together = true;
  seam::reset(o);
  Record records[kWorkers];
  std::atomic<int> starts{0};
  ASSERT_EQ(startAndJoin(records, starts, false), kWorkers);
  for (const Record& r : records) {
    EXPECT_EQ(r.seen, kWorkers);
  }
}

TEST_F(Seam, TogetherDoesNotWaitForStartsThatFailed) {
  seam::Options o;
  o.together = true;
  o.failAt = 3;
  seam::reset(o);
  Record records[kWorkers];
  std::atomic<int> starts{0};
  EXPECT_EQ(startAndJoin(records, starts, false), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(records[i].ran);
  }
}

// A worker that takes the next place in the order in which bodies run.
struct Place {
  std::atomic<int>* next;
  int got;
};

void* takePlace(void* p) {
  auto* place = static_cast<Place*>(p);
  place->got = place->next->fetch_add(1);
  return nullptr;
}

// A routine: starts eight takePlace workers and joins those that started,
// in order; their places, -1 for none.
void placesOf(int (&got)[kWorkers]) {
  std::atomic<int> next{0};
  Place places[kWorkers];
  pthread_t handle[kWorkers];
  bool started[kWorkers] = {};
  for (int i = 0; i < kWorkers; ++i) {
    places[i] = Place{&next, -1};
    started[i] =
        pthread_create(&handle[i], nullptr, takePlace, &places[i]) == 0;
  }
  for (int i = 0; i < kWorkers; ++i) {
    if (started[i]) {
      pthread_join(handle[i], nullptr);
    }
    got[i] = places[i].got;
  }
}

TEST_F(Seam, ReversedRunsTheWorkersOneAtATimeTheLastStartedFirst) {
  seam::Options o;
  o.reversed = true;
  seam::reset(o);
  int got[kWorkers];
  placesOf(got);
  EXPECT_EQ(seam::log().unpaced, 0);
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_EQ(got[i], kWorkers - 1 - i) << "worker " << i;
  }
}

TEST_F(Seam, PairedRunsTheFirstTwoOnceTheOthersHaveEnded) {
  for (const std::int32_t lag : {0, 300, -300}) {
    SCOPED_TRACE(lag);
    seam::Options o;
    o.paired = true;
    o.lagNs = lag;
    seam::reset(o);
    int got[kWorkers];
    placesOf(got);
    const seam::Log& log = seam::log();
    EXPECT_EQ(log.unpaced, 0);
    for (int i = 0; i < kWorkers; ++i) {
      EXPECT_EQ(got[i] >= kWorkers - 2, i < 2) << "worker " << i;
      EXPECT_GT(log.start[i].ended, 0) << "worker " << i;
    }
    // The two went after every other body had returned.
    for (int i = 2; i < kWorkers; ++i) {
      EXPECT_LT(log.start[i].ended, log.start[0].ended) << "worker " << i;
      EXPECT_LT(log.start[i].ended, log.start[1].ended) << "worker " << i;
    }
  }
}

TEST_F(Seam, OrderedPacesDoNotWaitForStartsThatFailed) {
  for (const bool reversed : {true, false}) {
    SCOPED_TRACE(reversed ? "reversed" : "paired");
    seam::Options o;
    o.reversed = reversed;
    o.paired = !reversed;
    o.failAt = 3;
    seam::reset(o);
    int got[kWorkers];
    placesOf(got);
    for (int i = 0; i < kWorkers; ++i) {
      EXPECT_EQ(got[i] >= 0, i != 3) << "worker " << i;
    }
  }
}

TEST_F(Seam, AStartWithoutItsBodySucceedsAndLeavesTheRecord) {
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "hold" : "free");
    seam::Options o;
    o.hold = hold;
    o.skipAt = 5;
    seam::reset(o);
    Record records[kWorkers];
    std::atomic<int> starts{0};
    ASSERT_EQ(startAndJoin(records, starts, false), kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
      EXPECT_EQ(records[i].ran, i != 5) << "worker " << i;
    }
    EXPECT_EQ(records[5].seen, -1);
    EXPECT_EQ(seam::log().joins, kWorkers);
  }
}

std::atomic<int> stalls{0};
void countStall() { ++stalls; }

// A start whose body is left out, in a routine whose workers meet at a
// barrier and run free (held, they are kept apart until their joins, and
// the left-out one ends at its own join): once the routine stalls, the
// hook takes the solution out and the body runs after all.
TEST_F(Seam, ALeftOutBodyThatOthersWaitForRunsOnceTheRoutineStalls) {
  seam::Options o;
  o.skipAt = 0;
  o.onSkipStall = countStall;
  stalls = 0;
  seam::reset(o);
  pthread_barrier_t meet;
  pthread_barrier_init(&meet, nullptr, kWorkers);
  Record records[kWorkers];
  std::atomic<int> counter{0};
  ASSERT_EQ(startAndJoin(records, counter, false, &meet), kWorkers);
  pthread_barrier_destroy(&meet);
  EXPECT_EQ(stalls.load(), 1);
  EXPECT_TRUE(records[0].ran);
}

// Without a worker that waits for it, the left-out body never runs, and
// the hook is not called.
TEST_F(Seam, ALeftOutBodyThatNoneWaitsForNeverRuns) {
  seam::Options o;
  o.skipAt = 0;
  o.onSkipStall = countStall;
  stalls = 0;
  seam::reset(o);
  Record records[kWorkers];
  std::atomic<int> counter{0};
  ASSERT_EQ(startAndJoin(records, counter, false), kWorkers);
  EXPECT_EQ(stalls.load(), 0);
  EXPECT_FALSE(records[0].ran);
}

std::atomic<bool> bodyInOwn{true};
void* noteOwn(void*) {
  bodyInOwn = seam::inOwnCode();
  return nullptr;
}

// The routine's body runs outside the judge's own code; a mark holds for
// its scope, nested or not, in its thread only.
TEST_F(Seam, OnlyTheJudgesOwnCodeIsMarked) {
  seam::reset();
  EXPECT_FALSE(seam::inOwnCode());
  {
    const seam::OwnCode own;
    EXPECT_TRUE(seam::inOwnCode());
    pthread_t handle;
    ASSERT_EQ(pthread_create(&handle, nullptr, noteOwn, nullptr), 0);
    ASSERT_EQ(pthread_join(handle, nullptr), 0);
    EXPECT_FALSE(bodyInOwn.load());
    {
      const seam::OwnCode nested;
      EXPECT_TRUE(seam::inOwnCode());
    }
    EXPECT_TRUE(seam::inOwnCode());
  }
  EXPECT_FALSE(seam::inOwnCode());
}

// A starter of the test's: starts kWorkers workers and joins them.
void* starter(void* p) {
  auto* records = static_cast<Record*>(p);
  std::atomic<int> counter{0};
  pthread_t handle[kWorkers];
  for (int i = 0; i < kWorkers; ++i) {
    records[i] = Record{&counter, -1, false, nullptr};
    EXPECT_EQ(pthread_create(&handle[i], nullptr, body, &records[i]), 0);
  }
  for (pthread_t h : handle) {
    EXPECT_EQ(pthread_join(h, nullptr), 0);
  }
  return nullptr;
}

// Threads that start and join threads while others do: each start and join
// is recorded once, and (under ThreadSanitizer) the seam's own records are
// no data race.
TEST_F(Seam, StartsAndJoinsFromManyThreadsAreEachRecordedOnce) {
  constexpr int kStarters = 4;
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "hold" : "free");
    seam::Options o;
    o.hold = hold;
    seam::reset(o);
    Record records[kStarters][kWorkers];
    pthread_t handle[kStarters];
    for (int k = 0; k < kStarters; ++k) {
      ASSERT_EQ(pthread_create(&handle[k], nullptr, starter, records[k]), 0);
    }
    for (pthread_t h : handle) {
      ASSERT_EQ(pthread_join(h, nullptr), 0);
    }
    const seam::Log& log = seam::log();
    const int all = kStarters * (kWorkers + 1);
    EXPECT_EQ(log.starts, static_cast<std::uint64_t>(all));
    EXPECT_EQ(log.joins, all);
    EXPECT_EQ(log.strayJoins, 0);
    for (int i = 0; i < all; ++i) {
      EXPECT_TRUE(log.start[i].started) << "start " << i;
      EXPECT_EQ(log.start[i].joins, 1) << "start " << i;
    }
    for (const auto& some : records) {
      for (const Record& r : some) {
        EXPECT_TRUE(r.ran);
      }
    }
  }
}

// A worker that runs until go is set.
void* waitForGo(void* p) {
  auto* go = static_cast<std::atomic<bool>*>(p);
  while (!go->load()) {
    sched_yield();
  }
  return nullptr;
}

// A deadline already passed.
timespec past() { return timespec{0, 0}; }

// One way to join a worker that may still be running: its result, 0 once
// it has joined it.
struct JoinWay {
  const char* name;
  int (*join)(pthread_t);
  int notYet;  // what it gives while the worker runs; 0: it waits
};

int tryJoin(pthread_t h) { return pthread_tryjoin_np(h, nullptr); }
int timedJoin(pthread_t h) {
  const timespec t = past();
  return pthread_timedjoin_np(h, nullptr, &t);
}
int clockJoin(pthread_t h) {
  const timespec t = past();
  return pthread_clockjoin_np(h, nullptr, CLOCK_MONOTONIC, &t);
}

// A join that did not join counts for nothing and can be made again; the
// one that joins counts once, and leaves nothing for joinLeftovers to join
// twice.
TEST_F(Seam, AJoinCountsOnlyOnceItHasJoined) {
  for (const JoinWay& w :
       {JoinWay{"try", tryJoin, EBUSY}, JoinWay{"timed", timedJoin, ETIMEDOUT},
        JoinWay{"clock", clockJoin, ETIMEDOUT}}) {
    for (const bool hold : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (hold ? ", held" : ", free"));
      seam::Options o;
      o.hold = hold;
      seam::reset(o);
      std::atomic<bool> go{false};
      pthread_t handle[kWorkers];
      for (pthread_t& h : handle) {
        ASSERT_EQ(pthread_create(&h, nullptr, waitForGo, &go), 0);
      }
      for (pthread_t h : handle) {
        EXPECT_EQ(w.join(h), w.notYet);
      }
      EXPECT_EQ(seam::log().joins, 0);
      go = true;
      for (pthread_t h : handle) {
        int rc = w.join(h);
        while (rc == w.notYet) {
          rc = w.join(h);
        }
        EXPECT_EQ(rc, 0);
      }
      const seam::Log& log = seam::log();
      EXPECT_EQ(log.joins, kWorkers);
      EXPECT_EQ(log.strayJoins, 0);
      seam::joinLeftovers();
    }
  }
}

// The same on the records of one call, end to end.
TEST_F(Seam, RetriedJoinsLeaveEachStartJoinedOnce) {
  seam::reset();
  std::atomic<bool> go{false};
  pthread_t handle[kWorkers];
  for (pthread_t& h : handle) {
    ASSERT_EQ(pthread_create(&h, nullptr, waitForGo, &go), 0);
  }
  EXPECT_EQ(tryJoin(handle[0]), EBUSY);
  go = true;
  for (pthread_t h : handle) {
    while (timedJoin(h) == ETIMEDOUT) {
    }
  }
  const seam::Log& log = seam::log();
  EXPECT_EQ(log.joins, kWorkers);
  EXPECT_EQ(log.startsBeforeFirstJoin, kWorkers);
  EXPECT_EQ(log.strayJoins, 0);
  for (int i = 0; i < kWorkers; ++i) {
    EXPECT_EQ(log.start[i].joins, 1) << "start " << i;
    EXPECT_EQ(log.order[i], i);
  }
}

// A detached thread, at its start or later, is no thread to join: the join
// fails as the real one would and counts for nothing, and joinLeftovers
// still ends it.
TEST_F(Seam, AJoinOfADetachedThreadIsNoJoin) {
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "detached at its start" : "detached after");
    seam::reset();
    std::atomic<bool> go{true};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(
        &attr, atStart ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    pthread_t h;
    ASSERT_EQ(pthread_create(&h, &attr, waitForGo, &go), 0);
    pthread_attr_destroy(&attr);
    if (!atStart) {
      EXPECT_EQ(pthread_detach(h), 0);
      EXPECT_EQ(pthread_detach(h), EINVAL);
    }
    EXPECT_EQ(pthread_join(h, nullptr), EINVAL);
    const seam::Log& log = seam::log();
    EXPECT_EQ(log.joins, 0);
    EXPECT_EQ(log.strayJoins, 0);
    EXPECT_TRUE(log.start[0].detached);
    EXPECT_EQ(log.start[0].joins, 0);
    seam::joinLeftovers();
    seam::settle();
    EXPECT_EQ(seam::running(), 0);
  }
}

// A thread still in its body is running; once it has ended and left /proc,
// it is not.
TEST_F(Seam, RunningCountsTheThreadsWhoseBodyHasNotEnded) {
  seam::settle();
  ASSERT_EQ(seam::running(), 0);
  std::atomic<bool> go{false};
  pthread_t h;
  ASSERT_EQ(pthread_create(&h, nullptr, waitForGo, &go), 0);
  EXPECT_EQ(seam::running(), 1);
  go = true;
  ASSERT_EQ(pthread_join(h, nullptr), 0);
  seam::settle();
  EXPECT_EQ(seam::running(), 0);
}

// The processors that the calling thread has, and one of them.
cpu_set_t ownProcessors(cpu_set_t& one) {
  cpu_set_t has;
  CPU_ZERO(&has);
  sched_getaffinity(0, sizeof has, &has);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &has)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  return has;
}

enum class Ask {
  kNothing,
  kDetached,
  kOneOwn,
  kOwn,
  kWider,
  kNone,
  kSameSched,
  kFifo
};

struct AttrCase {
  const char* name;
  Ask ask;
  int rc;        // what vet returns
  bool own;      // it made an attribute of its own
  long refused;  // the call it names
};

void ask(pthread_attr_t& attr, Ask a) {
  cpu_set_t one;
  cpu_set_t has = ownProcessors(one);
  cpu_set_t none;
  CPU_ZERO(&none);
  sched_param param{};
  switch (a) {
    case Ask::kNothing:
      break;
    case Ask::kDetached:
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
      break;
    case Ask::kOneOwn:
      pthread_attr_setaffinity_np(&attr, sizeof one, &one);
      break;
    case Ask::kOwn:
      pthread_attr_setaffinity_np(&attr, sizeof has, &has);
      break;
    case Ask::kWider:
      CPU_SET(CPU_SETSIZE - 1, &has);
      pthread_attr_setaffinity_np(&attr, sizeof has, &has);
      break;
    case Ask::kNone:
      pthread_attr_setaffinity_np(&attr, sizeof none, &none);
      break;
    case Ask::kSameSched:
    case Ask::kFifo:
      pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
      pthread_attr_setschedpolicy(&attr,
                                  a == Ask::kFifo ? SCHED_FIFO : SCHED_OTHER);
      param.sched_priority = a == Ask::kFifo ? 1 : 0;
      pthread_attr_setschedparam(&attr, &param);
      break;
  }
}

class StartAttr : public ::testing::TestWithParam<AttrCase> {};

// What narrows within the caller's own or restates its scheduling is made
// plain; what widens or changes it names its call; an empty set fails.
TEST_P(StartAttr, IsVettedBeforeTheStart) {
  const AttrCase& c = GetParam();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ask(attr, c.ask);
  startattr::Vetted v{};
  EXPECT_EQ(startattr::vet(&attr, v), c.rc);
  EXPECT_EQ(v.own, c.own);
  EXPECT_EQ(v.refused, c.refused);
  EXPECT_EQ(v.detached, c.ask == Ask::kDetached);
  if (c.rc == 0) {
    const pthread_attr_t* plain = startattr::use(&attr, v);
    int state = -1;
    pthread_attr_getdetachstate(plain, &state);
    EXPECT_EQ(state, PTHREAD_CREATE_JOINABLE);
    int inherit = -1;
    pthread_attr_getinheritsched(plain, &inherit);
    EXPECT_EQ(inherit, PTHREAD_INHERIT_SCHED);
  }
  startattr::release(v);
  pthread_attr_destroy(&attr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartAttr,
    ::testing::Values(
        AttrCase{"nothing", Ask::kNothing, 0, false, 0},
        AttrCase{"detached", Ask::kDetached, 0, true, 0},
        AttrCase{"one_own", Ask::kOneOwn, 0, true, 0},
        AttrCase{"all_own", Ask::kOwn, 0, true, 0},
        AttrCase{"wider", Ask::kWider, EPERM, false, SYS_sched_setaffinity},
        AttrCase{"empty", Ask::kNone, EINVAL, false, 0},
        AttrCase{"same_sched", Ask::kSameSched, 0, true, 0},
        AttrCase{"fifo", Ask::kFifo, EPERM, false, SYS_sched_setscheduler}),
    [](const ::testing::TestParamInfo<AttrCase>& i) { return i.param.name; });

// Without a runner to refuse it, a start whose attribute widens fails and
// starts nothing; one that narrows starts.
TEST_F(Seam, AStartThatWouldWidenFailsAndOneThatNarrowsStarts) {
  std::atomic<bool> go{true};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ask(attr, Ask::kWider);
  pthread_t h;
  EXPECT_EQ(pthread_create(&h, &attr, waitForGo, &go), EPERM);
  pthread_attr_destroy(&attr);
  pthread_attr_init(&attr);
  ask(attr, Ask::kOneOwn);
  ASSERT_EQ(pthread_create(&h, &attr, waitForGo, &go), 0);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(pthread_join(h, nullptr), 0);
  const seam::Log& log = seam::log();
  EXPECT_FALSE(log.start[0].started);
  EXPECT_TRUE(log.start[1].started);
  EXPECT_EQ(log.joins, 1);
}

}  // namespace
