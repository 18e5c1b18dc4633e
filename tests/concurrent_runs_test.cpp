// Two runs of the library at once, from two threads of one process: each
// must give the bits it gives alone, whatever the thread count, while the
// other run shares the pool, the solver's buffers and the process.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "advection/local_method.h"
#include "advection/local_run.h"
#include "ad_exp_tps/pulse.h"
#include "advection/run.h"
#include "advection/schemes.h"
#include "libs/parallel/parallel.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

struct QuietRun {
  const char* name;
  int n;
  double sigma;
  double stept;
  double tmax;
  bool rk4;
  bool nodal;
  bool fast;
  int stencil;  // the local method's K; 0: the global method
};

// What a run leaves: the coefficients and values of its final state and its
// condition estimate, as bit patterns.
std::vector<unsigned long long> quiet_run(const QuietRun& c) {
  Run run{};
  run.quiet = true;
  run.problem.sigma = c.sigma;
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, c.n);
  if (c.fast) use_fast_solve(run);
  LocalMethod method;
  method.settings.stencil = c.stencil;
  int status = 0;
  if (c.stencil > 0) {
    local_setup(run, method);
  } else {
    status = collocation_setup(run);
  }
  std::vector<unsigned long long> bits;
  if (status == 0) {
    const RunResult result =
        run_scheme(choose_scheme(c.rk4, c.nodal, c.stencil > 0), run, c.stept, c.tmax);
    bits.push_back(bits_of(result.t));
    bits.push_back(bits_of(result.e_rms));
    bits.push_back(bits_of(result.e_inf));
    bits.push_back(bits_of(run.factors.condition));
    const int N = run.mesh.n_total;
    if (c.stencil > 0) {
      for (int i = 0; i < N; ++i) bits.push_back(bits_of(run.rhs[i]));  // the values advanced
    } else {
      for (int i = 0; i < N + kPolynomialTerms; ++i) bits.push_back(bits_of(run.coef[i]));
    }
    for (int i = 0; i < N; ++i) bits.push_back(bits_of(run.numerical[i]));
  }
  release_run(run);
  return bits;
}

// The run alone, as the program makes it: SIGMA set to its width too. The
// runs at once leave SIGMA as it is, so a stage that read it instead of the
// run's own width would give another run's bits.
std::vector<unsigned long long> run_alone(const QuietRun& c) {
  SIGMA = c.sigma;
  std::vector<unsigned long long> bits = quiet_run(c);
  SIGMA = 0.01;
  return bits;
}

// Ends the process with a message when what it watches has not finished in
// time: two runs that wait for each other for ever fail the test instead of
// hanging it.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "two runs at once did not finish in %d s\n", seconds);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;  // last: started once the rest is made
};

struct Pair {
  const char* name;
  QuietRun first;
  QuietRun second;
};

class ConcurrentRuns : public testing::TestWithParam<Pair> {};

// Each run's bits alone first, then both at once, at several thread counts;
// the second run on its own thread count too: the same, a small one, and
// more than the pool has, so that the pool is remade between the first
// run's phases.
TEST_P(ConcurrentRuns, EachGivesItsBitsAlone) {
  const Pair& pair = GetParam();
  for (int threads : {1, 2, 4, 8, 14}) {
    SCOPED_TRACE(threads);
    TestSwitches switches(threads);
    const std::vector<unsigned long long> first_alone = run_alone(pair.first);
    const std::vector<unsigned long long> second_alone = run_alone(pair.second);
    ASSERT_FALSE(first_alone.empty());
    ASSERT_FALSE(second_alone.empty());
    for (int repeat = 0; repeat < 3; ++repeat) {
      std::vector<unsigned long long> first_bits;
      std::vector<unsigned long long> second_bits;
      const int other_threads[] = {threads, 3, 2 * threads + 1};
      {
        const Watchdog watchdog(300);
        std::thread other([&] {
          const CallerThreadCount own(other_threads[repeat]);
          second_bits = quiet_run(pair.second);
        });
        first_bits = quiet_run(pair.first);
        other.join();
      }
      EXPECT_TRUE(first_bits == first_alone) << pair.first.name << ", repeat " << repeat;
      EXPECT_TRUE(second_bits == second_alone) << pair.second.name << ", repeat " << repeat;
    }
  }
}

const Pair kPairs[] = {
    {"EulerBesideRk4",
     {"Euler n 30", 30, 0.01, 0.001, 0.02, false, false, false, 0},
     {"RK4 n 26", 26, 0.01, 0.005, 0.05, true, false, false, 0}},
    {"TwoSigmas",
     {"Euler n 24 sigma 0.01", 24, 0.01, 0.001, 0.02, false, false, false, 0},
     {"Euler n 24 sigma 0.02", 24, 0.02, 0.001, 0.02, false, false, false, 0}},
    {"TwoFastSolves",
     {"fast Euler n 28", 28, 0.01, 0.001, 0.02, false, false, true, 0},
     {"fast RK4 n 24", 24, 0.015, 0.005, 0.05, true, false, true, 0}},
    {"LocalBesideGlobal",
     {"local RK4 n 40 stencil 21", 40, 0.01, 0.005, 0.05, true, false, false, 21},
     {"Euler n 25", 25, 0.012, 0.001, 0.02, false, false, false, 0}},
    {"NodalBesideEuler",
     {"nodal RK4 n 22", 22, 0.015, 0.005, 0.05, true, true, false, 0},
     {"Euler n 27", 27, 0.01, 0.001, 0.02, false, false, false, 0}},
};

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentRuns, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<Pair>& p) { return p.param.name; });

}  // namespace
