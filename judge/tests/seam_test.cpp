// The thread seam's paces on routines written here: workers held until
// their joins, but let go when the routine waits for them otherwise;
// workers released together; a start whose body never runs; starts and
// joins made by many threads at once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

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
    bool hold;
    bool ahead;
    bool together;
  };
  for (const PaceCase& c :
       {PaceCase{true, false, false}, PaceCase{false, true, false},
        PaceCase{false, false, true}}) {
    SCOPED_TRACE(c.hold ? "hold" : (c.ahead ? "ahead" : "together"));
    seam::Options o;
    o.hold = c.hold;
    o.ahead = c.ahead;
    o.together = c.together;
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

}  // namespace
