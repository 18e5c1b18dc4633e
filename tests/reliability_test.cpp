// The real program under a hostile machine and user: forced allocation
// failures, planted pipes and links, limits, signals, lost output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

bool has_temporary(const std::string& dir) {
  for (const std::string& name : directory_entries(dir)) {
    if (name.find(".tmp") != std::string::npos) return true;
  }
  return false;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Every malloc call of a small run made to fail in turn, on one thread and
// on three: each run either gets by (the same transcript, or one that says
// what it could not do) or ends with the allocator's diagnostic and status 1
// after a line naming the reason; never by a signal or an uncaught
// exception, and never with a temporary left behind.
TEST(Reliability, EveryAllocationFailureOfASmallRunEndsCleanly) {
  const std::vector<std::string> args = {"10", "0.01", "0.01", "0.05"};
  for (const char* threads : {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=3"}) {
    SCOPED_TRACE(threads);
    TempDir plain;
    const ChildResult reference = run_program(kProgram, args, plain.path(), 60, {threads});
    ASSERT_EQ(reference.status, 0);
    int met = 0;
    for (int call = 1;; ++call) {
      ASSERT_LT(call, 5000) << "the sweep does not end";
      SCOPED_TRACE("failing malloc call " + std::to_string(call));
      TempDir dir;
      const ChildResult r =
          run_program(kProgram, args, dir.path(), 60,
                      {threads, std::string("LD_PRELOAD=") + MALLOC_FAILURE_PRELOAD,
                       "MALLOC_FAILURE_AT=" + std::to_string(call)});
      std::vector<std::string> err = split_lines(r.err);
      const bool injected = !err.empty() && err.front() == "malloc failure injected";
      if (injected) err.erase(err.begin());
      if (!injected) {  // the run made fewer calls: the sweep is over
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, reference.out);
        break;
      }
      ++met;
      EXPECT_FALSE(has_temporary(dir.path()));
      ASSERT_GE(r.status, 0) << "ended by signal " << -r.status << "\n" << r.err;
      if (r.status == 1) {
        ASSERT_EQ(err.size(), 3u) << r.err;
        EXPECT_EQ(err[0].rfind("ad_exp_tps: ", 0), 0u) << r.err;
        EXPECT_EQ(err[1].rfind("?? ERROR ==> Archivo '", 0), 0u) << r.err;
        EXPECT_EQ(err[2], "             Memoria Dinamica no disponible.") << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      if (r.out != reference.out) {
        ASSERT_FALSE(err.empty()) << "a changed transcript and nothing on stderr\n" << r.out;
      }
      for (const std::string& line : err) EXPECT_EQ(line.rfind("ad_exp_tps: ", 0), 0u) << line;
    }
    EXPECT_GT(met, 100);
  }
}
#endif

}  // namespace
