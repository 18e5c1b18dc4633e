#include "ad_exp_tps/arguments.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "ad_exp_tps/run.h"

namespace {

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

TEST(Arguments, MemoryNeedCoversBothMatrices) {
  const double size = 50 * 50 + 6;
  const double matrices = 8.0 * size * size + 8.0 * (50 * 50) * size;
  const double need = static_cast<double>(run_memory_bytes(50));
  EXPECT_GE(need, matrices);
  EXPECT_LE(need, matrices * 1.01);
  EXPECT_GT(physical_memory_bytes(), 0u);
  EXPECT_GT(run_memory_bytes(kMaxNodesPerSide), 16ULL << 30);
}

TEST(ProgressInterval, TwoDivisionsTruncatedWithEveryStepBelowOne) {
  struct Case {
    double stept;
    double tmax;
    long long interval;
  };
  const Case cases[] = {
      {0.1, 1.0, 1},  {0.01, 1.0, 10}, {0.001, 0.1, 10},
      {0.03, 1.0, 3}, {0.5, 1.0, 1},   {0.1, 0.0, 1},
      {0.1, -2.0, 1}, {0.1, NAN, 1},   {1e-300, 1e300, 9223372036854775807LL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_interval(c.stept, c.tmax), c.interval) << c.stept << " " << c.tmax;
  }
}

}  // namespace
