#include "libs/parallel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "tests/test_support.h"

namespace {

class Pool : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { set_thread_count(GetParam()); }
  void TearDown() override { set_thread_count(1); }
};

// Quick series of phases with varying numbers of chunks: every element of
// every range is worked on exactly once per phase (a phase that let a late
// worker run a chunk twice, or skip one, shows here).
TEST_P(Pool, EveryElementOnceInEveryPhase) {
  std::mt19937 rng(11);
  std::vector<int> count(4096, 0);
  std::vector<int> expected(4096, 0);
  for (int phase = 0; phase < 20000; ++phase) {
    const int begin = static_cast<int>(rng() % 64);
    const int end = begin + static_cast<int>(rng() % 4000);
    const int min_per_thread = 1 + static_cast<int>(rng() % 600);
    parallel_for(begin, end, min_per_thread, [&](int lo, int hi) {
      for (int i = lo; i < hi; ++i) ++count[static_cast<size_t>(i)];
    });
    for (int i = begin; i < end; ++i) ++expected[static_cast<size_t>(i)];
    if (phase % 1000 == 0) {
      ASSERT_EQ(count, expected) << "phase " << phase;
    }
  }
  EXPECT_EQ(count, expected);
}

TEST_P(Pool, ChunksAreContiguousAndInOrder) {
  for (int length : {1, 5, 100, 1000}) {
    std::vector<int> first(static_cast<size_t>(GetParam()), -1);
    std::vector<int> last(static_cast<size_t>(GetParam()), -1);
    const int chunks = parallel_chunks(10, 10 + length, 7, [&](int c, int lo, int hi) {
      first[static_cast<size_t>(c)] = lo;
      last[static_cast<size_t>(c)] = hi;
    });
    ASSERT_GE(chunks, 1);
    ASSERT_LE(chunks, GetParam());
    EXPECT_EQ(first[0], 10);
    for (int c = 1; c < chunks; ++c)
      EXPECT_EQ(first[static_cast<size_t>(c)], last[static_cast<size_t>(c - 1)]);
    EXPECT_EQ(last[static_cast<size_t>(chunks - 1)], 10 + length);
  }
}

// Workers that went to sleep (after their short spin) are woken for the next
// phase, and a forked child, which inherits none of the threads, gets its own.
TEST_P(Pool, WakesSleepingWorkersAndWorksAfterFork) {
  std::vector<int> count(100, 0);
  parallel_for(0, 100, 1, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) ++count[static_cast<size_t>(i)];
  });
  usleep(5000);
  parallel_for(0, 100, 1, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) ++count[static_cast<size_t>(i)];
  });
  EXPECT_EQ(count, std::vector<int>(100, 2));
#if !defined(__SANITIZE_THREAD__)  // the thread sanitizer does not follow a threaded fork
  const ChildResult r = run_in_child([] {
    std::vector<int> c(50, 0);
    parallel_for(0, 50, 1, [&](int lo, int hi) {
      for (int i = lo; i < hi; ++i) ++c[static_cast<size_t>(i)];
    });
    std::printf("%d\n", c == std::vector<int>(50, 1) ? 1 : 0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(Threads, Pool, testing::Values(2, 3, 8, 15),
                         [](const testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "Threads";
                         });

}  // namespace
