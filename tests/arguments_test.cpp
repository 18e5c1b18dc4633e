/*
 * Holds integer reading, the time-loop test and the memory estimate against tables of inputs with
 * known answers. The tests share no state and can run in any order. The last one builds on the
 * estimate: the need plus its margin becomes the room of a fake cgroup, and the check runs in a
 * child process so that its whole output can be compared.
 */
#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/run_memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/nup_cond.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

// Reading stops at the first character that cannot continue a decimal integer, so "1e400" gives 1
// and "0x10" gives 0; text with no leading number gives 0.
TEST(Arguments, IntegerReadingLikeAtoiButSaturating) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"", 0},
                        {" ", 0},
                        {"+", 0},
                        {"-0", 0},
                        {"42", 42},
                        {"  -17xyz", -17},
                        {"3abc", 3},
                        {"4.9", 4},
                        {"0x10", 0},
                        {"1e400", 1},
                        {"99999999999", INT_MAX},
                        {"-2147483648", INT_MIN},
                        {"-99999999999999999999", INT_MIN},
                        {"2147483647", INT_MAX},
                        {"inf", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_int_saturating(c.text), c.value) << '"' << c.text << '"';
    const long long wide = std::strtoll(c.text, nullptr, 10);
    // atoi is undefined for values int cannot hold, so it is consulted only strictly between the
    // limits.
    if (wide > INT_MIN && wide < INT_MAX) {
      EXPECT_EQ(parse_int_saturating(c.text), std::atoi(c.text));
    }
  }
}

TEST(Arguments, TimeLoopEndsOnlyWhenTimeCanReachTmax) {
  struct Case {
    double stept;
    double tmax;
    bool ends;
  };
  // A step counts only if it still changes t near tmax. Just below 1.0 doubles lie about 1.1e-16
  // apart, so 1e-15 moves the time on while 1e-17 is rounded away. With tmax zero, negative or NaN
  // the answer is true whatever stept is.
  const Case cases[] = {
      {0.1, 1.0, true},       {0.0, 1.0, false},       {-0.1, 1.0, false},     {NAN, 1.0, false},
      {INFINITY, 1.0, false}, {0.1, INFINITY, false},  {1e-300, 1e300, false}, {1e-15, 1.0, true},
      {1e-17, 1.0, false},    {1e-6, 1e6, true},       {0.1, 0.0, true},       {0.0, -1.0, true},
      {NAN, NAN, true},       {-1.0, -INFINITY, true}, {1.0, 1e300, false},    {1.0, 1e15, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_loop_ends(c.stept, c.tmax), c.ends) << c.stept << " " << c.tmax;
  }
}

// The whole need: both matrices and the vectors, the solver's work space
// (as the solver reports it), a page a heap block, and 8 MiB a thread.
TEST(Arguments, MemoryNeedCoversMatricesWorkSpaceAndStacks) {
  const double size = 50 * 50 + 6;
  const double matrices = 8.0 * size * size + 8.0 * (50 * 50) * size;
  const double need = static_cast<double>(run_memory_bytes(50, 1));
  const double work = static_cast<double>(factor_workspace_bytes(50 * 50 + 6, 1));
  EXPECT_GE(need, matrices + work + 8.0 * size + (8 << 20));
  // The two matrices take 100,360,288 bytes here, so everything else must stay within a quarter of
  // that, about 25 MB.
  EXPECT_LE(need, matrices * 1.25);
  // Matrices and vectors cancel in the difference, leaving 14 more stacks (112 MiB) and the growth
  // of the work space.
  EXPECT_EQ(run_memory_bytes(50, 15) - run_memory_bytes(50, 1),
            14ULL * (8 << 20) + factor_workspace_bytes(50 * 50 + 6, 15) -
                factor_workspace_bytes(50 * 50 + 6, 1));
  EXPECT_GT(run_memory_bytes(kMaxNodesPerSide, 1), 32ULL << 30);
  EXPECT_GT(memory_margin_bytes(1ULL << 30), 64ULL << 20);
}

// A fake cgroup gives the room: exactly the need and its margin fits, a byte
// less is refused with the message on stdout; no readable limit at all lets
// the run go on with a note on stderr.
TEST(Arguments, MemoryCheckAgainstTheRoom) {
  const std::uint64_t need = run_memory_bytes(60, 4);
  const std::uint64_t with_margin = need + memory_margin_bytes(need);
  struct Case {
    const char* name;
    std::uint64_t room;  // 0: no source at all
    bool fits;
    std::string err;
  };
  char refusal[200];
  std::snprintf(refusal, sizeof refusal,
                "ad_exp_tps: not enough memory: the run needs %.0f MiB and %.0f MiB are "
                "available (cgroup)\n",
                static_cast<double>(with_margin) / 1048576.0,
                static_cast<double>(with_margin - 1) / 1048576.0);
  const Case cases[] = {
      {"room for need and margin", with_margin, true, ""},
      {"a byte short", with_margin - 1, false, refusal},
      {"no limit readable", 0, true,
       "ad_exp_tps: cannot read how much memory is available; running without the memory "
       "check\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    MemorySources sources;
    sources.meminfo = root.file("meminfo");
    sources.cgroup_membership = root.file("cgroup");
    sources.cgroup_root = root.path();
    sources.process_status = root.file("status");
    // Keeps the limits of the process running the test from deciding the result.
    sources.resource_limits = false;
    if (c.room != 0) {
      write_file(root.file("cgroup"), "0::/run\n");
      // The usage of 1000 bytes is added to the limit, so limit minus usage is exactly c.room.
      write_file(root.file("run/memory.max"), std::to_string(c.room + 1000) + "\n");
      write_file(root.file("run/memory.current"), "1000\n");
    }
    const ChildResult r =
        run_in_child([&] { std::printf("%d", run_fits_in_memory(60, 4, sources) ? 1 : 0); });
    // Stdout carries only the printed digit; the refusal and the note are both expected on stderr.
    EXPECT_EQ(r.out, c.fits ? "1" : "0");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
