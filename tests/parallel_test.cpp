#include "libs/parallel/parallel.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libs/parallel/progress_wait.h"
#include "tests/fail_malloc.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

class Pool : public testing::TestWithParam<int> {
 protected:
  TestSwitches switches_{GetParam()};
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

void busy_for(std::chrono::microseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Phases far enough apart that every worker has gone to sleep before the
// next, with a varying number of chunks, every third one with a first chunk
// long enough that the sleepers are woken (late in that phase, and at the
// start of the next): the sleep and wake path, and the caller taking back
// chunks of workers asleep or still waking, run thousands of times. Every chunk runs once, on the
// range that belongs to it.
TEST_P(Pool, PhasesAfterSleepRunEveryChunkOnce) {
  std::mt19937 rng(5);
  const size_t threads = static_cast<size_t>(GetParam());
  for (int phase = 0; phase < 2000; ++phase) {
    const int length = 1 + static_cast<int>(rng() % 64);
    const auto first_chunk_time =
        phase % 3 == 0 ? 2 * kPoolWakeWorth : std::chrono::microseconds(0);
    std::vector<int> runs(threads, 0);
    std::vector<int> first(threads, -1);
    std::vector<int> last(threads, -1);
    const int chunks = parallel_chunks(0, length, 1, [&](int c, int lo, int hi) {
      if (c == 0) busy_for(first_chunk_time);
      ++runs[static_cast<size_t>(c)];
      first[static_cast<size_t>(c)] = lo;
      last[static_cast<size_t>(c)] = hi;
    });
    ASSERT_EQ(chunks, std::min(length, GetParam())) << "phase " << phase;
    for (int c = 0; c < chunks; ++c) {
      ASSERT_EQ(runs[static_cast<size_t>(c)], 1) << "phase " << phase << " chunk " << c;
      ASSERT_EQ(first[static_cast<size_t>(c)], c == 0 ? 0 : last[static_cast<size_t>(c - 1)])
          << "phase " << phase << " chunk " << c;
    }
    ASSERT_EQ(last[static_cast<size_t>(chunks - 1)], length) << "phase " << phase;
    std::this_thread::sleep_for(2 * kPoolIdleSpin);
  }
}

// Chunks of a few microseconds in a quick series: workers take their chunks
// while the caller is still busy, and the caller takes back the rest, so both
// race for the same chunks. Each runs exactly once a phase.
TEST_P(Pool, RacingForChunksRunsEachOnce) {
  std::mt19937 rng(23);
  std::vector<std::atomic<int>> runs(static_cast<size_t>(GetParam()));
  for (int phase = 0; phase < 3000; ++phase) {
    for (std::atomic<int>& r : runs) r = 0;
    const auto chunk_time = std::chrono::microseconds(rng() % 5);
    const int length = 1 + static_cast<int>(rng() % 200);
    const int chunks = parallel_chunks(0, length, 1, [&](int c, int, int) {
      busy_for(chunk_time);
      runs[static_cast<size_t>(c)].fetch_add(1);
    });
    for (int c = 0; c < GetParam(); ++c) {
      ASSERT_EQ(runs[static_cast<size_t>(c)].load(), c < chunks ? 1 : 0)
          << "phase " << phase << " chunk " << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, Pool, testing::Values(2, 3, 8, 15),
                         [](const testing::TestParamInfo<int>& p) {
                           return std::to_string(p.param) + "Threads";
                         });

}  // namespace

namespace {

struct Request {
  const char* name;
  const char* text;  // OMP_NUM_THREADS, null when unset
  int processors;
  int threads;
};

class ThreadRequest : public testing::TestWithParam<Request> {};

// The environment's request is read saturating and capped at 4 threads per
// processor; anything that is not a positive number gives the default.
TEST_P(ThreadRequest, GivesBoundedCount) {
  const Request& r = GetParam();
  EXPECT_EQ(threads_for_request(r.text, r.processors), r.threads);
}

const Request kRequests[] = {
    {"Unset", nullptr, 15, 14},
    {"UnsetOnOneProcessor", nullptr, 1, 1},
    {"Plain", "8", 15, 8},
    {"AtTheCap", "60", 15, 60},
    {"AboveTheCap", "61", 15, 60},
    {"Huge", "100000", 15, 60},
    {"BeyondInt", "99999999999", 15, 60},
    {"BeyondLong", "999999999999999999999999999999", 15, 60},
    {"CappedOnOneProcessor", "5", 1, 4},
    {"FirstOfAList", "4,2", 15, 4},
    {"LeadingSpaceAndPlus", " +3", 15, 3},
    {"Zero", "0", 15, 14},
    {"Negative", "-4", 15, 14},
    {"MostNegative", "-99999999999999999999", 15, 14},
    {"NotANumber", "four", 15, 14},
    {"Empty", "", 15, 14},
};

INSTANTIATE_TEST_SUITE_P(Environment, ThreadRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& p) { return p.param.name; });

// Limits bound the chunks of every phase while they live, an inner one never
// raises an outer one, each restores the bound before it on release, and
// the split for tests sees through them.
TEST(ThreadLimits, BoundPhasesAndNest) {
  TestSwitches switches(8);
  const auto chunks = [] { return parallel_chunks(0, 1000, 1, [](int, int, int) {}); };
  {
    const ThreadLimit outer(3);
    EXPECT_EQ(thread_count(), 3);
    EXPECT_EQ(chunks(), 3);
    {
      const ThreadLimit inner(6);
      EXPECT_EQ(thread_count(), 3);
      const ThreadLimit innermost(0);
      EXPECT_EQ(thread_count(), 1);
      EXPECT_EQ(chunks(), 1);
    }
    EXPECT_EQ(chunks(), 3);
    switches.split_every_loop(true);
    EXPECT_EQ(chunks(), 8);
    switches.split_every_loop(false);
  }
  EXPECT_EQ(thread_count(), 8);
  EXPECT_EQ(chunks(), 8);
}

// set_thread_count keeps the pool (no new block, no new workers) when the
// count is unchanged, and starts it again when it changes; a caller that
// asks for more threads than the pool has gets a larger pool.
TEST(PoolLimits, KeptWhenTheCountIsUnchanged) {
  TestSwitches switches(4);
  const auto phase = [] { return parallel_chunks(0, 1000, 1, [](int, int, int) {}); };
  EXPECT_EQ(phase(), 4);  // the pool made and its workers started
  const long before = heap_requests();
  switches.threads(4);
  EXPECT_EQ(phase(), 4);
  EXPECT_EQ(heap_requests(), before);
  switches.threads(5);
  EXPECT_EQ(phase(), 5);
  EXPECT_GT(heap_requests(), before);
  const long at_five = heap_requests();
  {
    const CallerThreadCount own(9);
    EXPECT_EQ(phase(), 9);
  }
  EXPECT_GT(heap_requests(), at_five);
  EXPECT_EQ(phase(), 5);
}

// A limit and a caller's own thread count bound only the thread that set
// them: another thread keeps the process's count, and its phases take as
// many chunks, while the first holds them.
TEST(ThreadLimits, BelongToTheirThread) {
  TestSwitches switches(8);
  const auto chunks = [] { return parallel_chunks(0, 1000, 1, [](int, int, int) {}); };
  struct Setting {
    const char* name;
    int limit;       // this thread's ThreadLimit (0: none)
    int own_count;   // this thread's CallerThreadCount (0: none)
    int expected;    // this thread's count
  };
  const Setting settings[] = {
      {"Limit", 2, 0, 2}, {"OwnCount", 0, 11, 11}, {"OwnCountUnderLimit", 3, 11, 3}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    std::optional<CallerThreadCount> own;
    if (s.own_count > 0) own.emplace(s.own_count);
    std::optional<ThreadLimit> limit;
    if (s.limit > 0) limit.emplace(s.limit);
    EXPECT_EQ(thread_count(), s.expected);
    int other_count = 0;
    int other_chunks = 0;
    std::thread other([&] {
      other_count = thread_count();
      other_chunks = chunks();
    });
    other.join();
    EXPECT_EQ(other_count, 8);
    EXPECT_EQ(other_chunks, 8);
    EXPECT_EQ(chunks(), s.expected);
  }
  EXPECT_EQ(thread_count(), 8);
}

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// The sanitizers reserve too much address space for a limit, and the thread
// sanitizer does not follow a threaded fork.

// Each phase of `phases` covers [0, 800) once per element; prints the
// largest chunk count and whether every element was covered every time.
void run_phases_and_report(int phases) {
  std::vector<int> count(800, 0);
  int most_chunks = 0;
  for (int phase = 0; phase < phases; ++phase) {
    most_chunks = std::max(most_chunks, parallel_chunks(0, 800, 1, [&](int, int lo, int hi) {
                             for (int i = lo; i < hi; ++i) ++count[static_cast<size_t>(i)];
                           }));
  }
  std::printf("%d %d\n", most_chunks, count == std::vector<int>(800, phases) ? 1 : 0);
}

// The address space in use now, in bytes.
unsigned long address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
}

// Room for about two more thread stacks only: the pool goes on with the
// threads it could start, says so once, and every phase is still complete.
TEST(PoolLimits, RunsWithTheThreadsThatCouldStart) {
  const ChildResult r = run_in_child([] {
    pthread_attr_t attr;
    size_t stack = 0;
    pthread_getattr_default_np(&attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    const unsigned long limit = address_space_in_use() + 2 * stack + stack / 2;
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    set_thread_count(8);
    run_phases_and_report(50);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  int most_chunks = 0;
  int all_covered = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d", &most_chunks, &all_covered), 2) << r.out;
  EXPECT_GE(most_chunks, 1);
  EXPECT_LT(most_chunks, 8);
  EXPECT_EQ(all_covered, 1);
  EXPECT_EQ(r.err.rfind("ad_exp_tps: cannot start another thread (", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one note only: " << r.err;
}
#endif

#if !defined(__SANITIZE_THREAD__)
// Without memory for its own block the pool ends the process as the checked
// allocators do, before anything runs.
TEST(PoolLimits, OwnMemoryFailureEndsLikeTheAllocators) {
  const ChildResult r = run_in_child([] {
    set_thread_count(4);
    std::printf("pending");
    fail_nth_malloc(1);
    parallel_for(0, 100, 1, [](int, int) { std::printf(" ran"); });
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "pending");
  const std::string head = "ad_exp_tps: cannot allocate memory\n?? ERROR ==> Archivo 'parallel.cpp' linea '";
  const std::string tail = "'\n             Memoria Dinamica no disponible.\n";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
}
#endif

#if !defined(__SANITIZE_THREAD__)
// A parallel loop inside another is refused by an assertion where they are
// on (the test and sanitizer builds): the process aborts before the inner
// loop runs.
TEST(PoolLimits, NestedLoopsAreCaughtWhereAssertionsAreOn) {
#if defined(NDEBUG)
  GTEST_SKIP() << "assertions are off in this build";
#endif
  const ChildResult r = run_in_child([] {
    set_thread_count(2);
    parallel_for(0, 2, 1, [](int, int) {
      parallel_for(0, 2, 1, [](int, int) { std::printf("inner ran\n"); });
    });
  });
  EXPECT_EQ(r.status, -SIGABRT) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("in_parallel"), std::string::npos) << r.err;
}
#endif

struct Attack {
  const char* name;
  const char* setting;  // OMP_NUM_THREADS=…
  bool note;            // a note on stderr expected
};

class PoolAttack : public testing::TestWithParam<Attack> {};

// The whole program under hostile thread settings: status 0, and the
// transcript and the data files are exactly those of a one-thread run.
TEST_P(PoolAttack, RunMatchesOneThread) {
  const Attack& a = GetParam();
  const std::vector<std::string> args = {"12", "0.01", "0.001", "0.01"};
  TempDir plain_dir;
  const ChildResult plain =
      run_program(AD_EXP_TPS_PATH, args, plain_dir.path(), 60, {"OMP_NUM_THREADS=1"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  TempDir dir;
  const ChildResult r = run_program(AD_EXP_TPS_PATH, args, dir.path(), 60, {a.setting});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(read_file(dir.file("realnumericat")), read_file(plain_dir.file("realnumericat")));
  EXPECT_EQ(r.err.rfind("ad_exp_tps: OMP_NUM_THREADS=", 0), a.note ? 0u : std::string::npos)
      << r.err;
}

const Attack kAttacks[] = {
    {"HugeThreadCount", "OMP_NUM_THREADS=100000", true},
    {"ThreadCountBeyondInt", "OMP_NUM_THREADS=99999999999", true},
    {"ThreadCountNotANumber", "OMP_NUM_THREADS=lots", true},
    {"ThreadCountZero", "OMP_NUM_THREADS=0", true},
    {"ThreadCountNegative", "OMP_NUM_THREADS=-1", true},
    {"ThreadCountInHexadecimal", "OMP_NUM_THREADS=0x10", true},
    {"ThreadCountEmpty", "OMP_NUM_THREADS=", false},
    {"ThreadCountWithTrailingText", "OMP_NUM_THREADS=2threads", false},
};

INSTANTIATE_TEST_SUITE_P(Program, PoolAttack, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& p) { return p.param.name; });

}  // namespace
