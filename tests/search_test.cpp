// Tests of this project's own buscar that read its worker records through
// a link seam of their own: its exact split, each worker's own answer, its
// joins in index order, and a fallback that starts nothing more. What every
// routine must do is checked by the contract tests; these are about this one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buscar.h"
#include "buscar_args.h"
#include "record_seam.h"

namespace {

constexpr int kWorkers = 8;

// Values with a zero-sum subset near the start of every worker's range even
// for n = 64: a[0], a[61], a[62] and a[63] are 0, so the first mask of each
// range, (i << 61) + 1, sums to 0. The other values are positive, so nothing
// else matters.
std::vector<std::int32_t> quickInEveryRange(int size) {
  std::vector<std::int32_t> v(static_cast<std::size_t>(size));
  for (int k = 0; k < size; ++k) {
    v[static_cast<std::size_t>(k)] = 1000 + k;
  }
  for (int k : {0, 61, 62, 63}) {
    if (k < size) {
      v[static_cast<std::size_t>(k)] = 0;
    }
  }
  return v;
}

// Worker i's record as it was handed over, and as the join left it.
BuscarArgs recordAtStart(int i) { return recordseam::log().start[i].atStart; }

std::uint64_t resAfterJoin(int i) {
  return recordseam::log().start[i].afterJoin.res;
}

// Starts the seam afresh, with start failAt failing.
void watchRecords(int failAt = -1) { recordseam::reset(failAt); }

class BuscarTest : public ::testing::Test {
 protected:
  void SetUp() override { watchRecords(); }
  void TearDown() override { recordseam::reset(); }

  // Every started worker was joined exactly once, in index order, and no
  // join named a thread that buscar had not started.
  static void expectAllJoinedInOrder(int started) {
    const recordseam::Log& log = recordseam::log();
    EXPECT_EQ(log.joins, started);
    EXPECT_EQ(log.strayJoins, 0);
    for (int i = 0; i < started && i < log.joins; ++i) {
      EXPECT_TRUE(log.start[i].started) << "worker " << i;
      EXPECT_EQ(log.start[i].joins, 1) << "worker " << i;
      EXPECT_EQ(log.order[i], i) << "join number " << i;
    }
  }
};

struct AnswerCase {
  const char* name;
  std::vector<std::int32_t> values;
  std::int32_t n;  // may differ from values.size() to step outside 0..64
  std::uint64_t expected;
  std::vector<std::uint64_t> workerRes;  // each worker's answer; empty: any
};

const std::vector<AnswerCase>& answerCases() {
  static const std::vector<AnswerCase> cases = {
      {"n0", {}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"n1 zero", {0}, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"n1 none", {4}, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"n2 all zero", {0, 0}, 2, 1, {1, 2, 3, 0, 0, 0, 0, 0}},
      {"n2 pair", {5, -5}, 2, 3, {0, 0, 3, 0, 0, 0, 0, 0}},
      {"n2 second", {3, 0}, 2, 2, {0, 2, 0, 0, 0, 0, 0, 0}},
      {"n3 whole set", {1, 2, -3}, 3, 7, {0, 0, 0, 0, 0, 0, 7, 0}},
      {"n3 all zero", {0, 0, 0}, 3, 1, {1, 2, 3, 4, 5, 6, 7, 0}},
      {"example", {-7, -3, -2, 5, 8}, 5, 14, {0, 0, 0, 14, 0, 0, 0, 0}},
      {"several solutions",
       {1, -1, 2, -2, 3},
       5,
       3,
       {3, 0, 12, 15, 0, 0, 26, 0}},
      {"smallest mask, not fewest values", {5, -5, 0}, 3, 3, {}},
      {"64-bit sums", {2147483647, 2147483647, 2}, 3, 0, {}},
      {"extremes", {-2147483647 - 1, 2147483647, 1}, 3, 7, {}},
      {"negative n", {0, 0}, -3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"n64 quick in every range",
       quickInEveryRange(64),
       64,
       1,
       {1, (1ULL << 61) + 1, (2ULL << 61) + 1, (3ULL << 61) + 1,
        (4ULL << 61) + 1, (5ULL << 61) + 1, (6ULL << 61) + 1,
        (7ULL << 61) + 1}},
      {"n above 64 selects only 64", quickInEveryRange(70), 70, 1, {}},
  };
  return cases;
}

// The answer, every worker's own answer, and all eight workers started and
// joined in order, whatever n is (also when all ranges are empty).
TEST_F(BuscarTest, AnswersTable) {
  for (const AnswerCase& c : answerCases()) {
    SCOPED_TRACE(c.name);
    watchRecords();
    EXPECT_EQ(buscar(c.values.data(), c.n), c.expected);
    EXPECT_EQ(recordseam::log().starts, kWorkers);
    expectAllJoinedInOrder(kWorkers);
    for (std::size_t i = 0; i < c.workerRes.size(); ++i) {
      const int w = static_cast<int>(i);
      EXPECT_EQ(resAfterJoin(w), c.workerRes[i]) << "worker " << i;
    }
  }
}

// The range that worker i must get, worked out from the closed form rather
// than from the division that buscar does: one mask each while there are
// fewer than eight candidates, else 2^(n-3) each with the last one short by
// one. An empty range is [ini, ini - 1].
void expectedRange(std::int32_t n, int i, std::uint64_t* ini,
                   std::uint64_t* fin) {
  const std::int32_t bits = n < 0 ? 0 : (n > 64 ? 64 : n);
  if (bits <= 3) {
    const std::uint64_t total = (1ULL << bits) - 1;
    const std::uint64_t mask = static_cast<std::uint64_t>(i) + 1;
    *ini = mask <= total ? mask : total + 1;
    *fin = mask <= total ? mask : total;
    return;
  }
  const std::uint64_t share = 1ULL << (bits - 3);
  *ini = static_cast<std::uint64_t>(i) * share + 1;
  *fin = i == kWorkers - 1 ? *ini + share - 2 : *ini + share - 1;
}

// Each worker's record as it received it: the caller's array, n, and a range
// that follows the previous one without gap or overlap and ends at 2^n - 1.
TEST_F(BuscarTest, SplitGivesEachWorkerItsRange) {
  const std::vector<std::int32_t> zeros(70, 0);  // every mask is a solution
  for (std::int32_t n : {-5, 0, 1, 2, 3, 4, 5, 6, 26, 29, 40, 63, 64, 70}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    watchRecords();
    const std::uint64_t got = buscar(zeros.data(), n);
    EXPECT_EQ(got, n > 0 ? 1U : 0U);
    ASSERT_EQ(recordseam::log().starts, kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
      SCOPED_TRACE("worker " + std::to_string(i));
      const BuscarArgs record = recordAtStart(i);
      std::uint64_t ini = 0;
      std::uint64_t fin = 0;
      expectedRange(n, i, &ini, &fin);
      EXPECT_EQ(record.a, zeros.data());
      EXPECT_EQ(record.n, n);
      EXPECT_EQ(record.ini, ini);
      EXPECT_EQ(record.fin, fin);
      EXPECT_EQ(record.res, 0U);
      // With every mask a solution, a worker answers the start of its range.
      EXPECT_EQ(resAfterJoin(i), ini <= fin ? ini : 0U);
    }
    expectAllJoinedInOrder(kWorkers);
  }
}

// Each worker gets a record of its own, filled before its start.
TEST_F(BuscarTest, EachWorkerHasItsOwnRecord) {
  const std::int32_t values[] = {-7, -3, -2, 5, 8};
  buscar(values, 5);
  ASSERT_EQ(recordseam::log().starts, kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    for (int j = i + 1; j < kWorkers; ++j) {
      EXPECT_NE(recordseam::log().start[i].arg, recordseam::log().start[j].arg);
    }
  }
}

// A start that fails at any worker: no later start is tried, and the workers
// already running are joined in index order.
TEST_F(BuscarTest, FailedStartStartsNothingMore) {
  const std::int32_t values[] = {1, 2, 4, 8, 16, -31};
  for (int fail = 0; fail < kWorkers; ++fail) {
    SCOPED_TRACE("start " + std::to_string(fail) + " fails");
    watchRecords(fail);
    EXPECT_EQ(buscar(values, 6), 63U);
    EXPECT_EQ(recordseam::log().starts, fail + 1);
    EXPECT_FALSE(recordseam::log().start[fail].started);
    expectAllJoinedInOrder(fail);
  }
}

}  // namespace
