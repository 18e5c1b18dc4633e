#include "varios1/allocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fail_malloc.h"
#include "tests/test_support.h"

namespace {

const std::string kHead = "?? ERROR ==> Archivo 'caller.cpp' linea '42'\n";
const std::string kNoMemory = "             Memoria Dinamica no disponible.\n";

struct NegativeCase {
  const char* name;
  std::function<void()> request;
  std::string second_line;
};

class AllocationNegativeSize : public testing::TestWithParam<NegativeCase> {};

// The diagnostic names the caller, shows the sizes as passed, and output
// still buffered on stdout is written before the process ends with 1.
TEST_P(AllocationNegativeSize, WritesDiagnosticFlushesAndExitsWithOne) {
  const NegativeCase& c = GetParam();
  const ChildResult r = run_in_child([&] {
    std::printf("pending");
    c.request();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "pending");
  EXPECT_EQ(r.err, kHead + c.second_line);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AllocationNegativeSize,
    testing::Values(
        NegativeCase{"DVectorMinusOne", [] { (void)make_dvector_lf(-1, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '-1'.\n"},
        NegativeCase{"IVector", [] { (void)make_ivector_lf(-7, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '-7'.\n"},
        NegativeCase{"SVector", [] { (void)make_svector_lf(-2, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '-2'.\n"},
        NegativeCase{"DMatrixNegativeCols", [] { (void)make_dmatrix_lf(3, -2, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '3 -2'.\n"},
        NegativeCase{"DMatrixNegativeRows", [] { (void)make_dmatrix_lf(-1, 4, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '-1 4'.\n"},
        NegativeCase{"IMatrix", [] { (void)make_imatrix_lf(-1, -1, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '-1 -1'.\n"},
        NegativeCase{"SMatrix", [] { (void)make_smatrix_lf(0, -5, 42, "caller.cpp"); },
                     "             La memoria no puede ser negativa '0 -5'.\n"}),
    [](const testing::TestParamInfo<NegativeCase>& p) { return std::string(p.param.name); });

TEST(Allocation, MemoryThatCannotBeObtainedTakesTheMemoryPath) {
  struct Case {
    const char* name;
    int failing_call;  // which malloc of the request fails
    std::function<void()> request;
  };
  const Case cases[] = {
      {"vector block", 1, [] { (void)make_dvector_lf(10, 42, "caller.cpp"); }},
      {"row-pointer array", 1, [] { (void)make_dmatrix_lf(3, 4, 42, "caller.cpp"); }},
      {"first row", 2, [] { (void)make_imatrix_lf(3, 4, 42, "caller.cpp"); }},
      {"last row", 4, [] { (void)make_smatrix_lf(3, 4, 42, "caller.cpp"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult r = run_in_child([&] {
      std::printf("pending");
      fail_nth_malloc(c.failing_call);
      c.request();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "pending");
    EXPECT_EQ(r.err, kHead + kNoMemory);
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit a real request fails in the platform's
// allocator (the sanitizer build reserves too much address space for this).
TEST(Allocation, RealOutOfMemoryUnderAddressSpaceLimit) {
  const ChildResult r =
      run_in_child([] { (void)make_dmatrix_lf(2000, 100000, 42, "caller.cpp"); }, 512UL << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kHead + kNoMemory);
}
#endif

TEST(Allocation, DiagnosticNamesThePlainSourceFileOfTheCaller) {
  const ChildResult r = run_in_child([] { (void)make_dvector_lf(-3, ALLOC_HERE); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("?? ERROR ==> Archivo 'allocation_test.cpp' linea '"), 0u) << r.err;
}

TEST(Allocation, PlainFileNameDropsDirectories) {
  EXPECT_STREQ(plain_file_name("/a/b/ad_exp_tps.cpp"), "ad_exp_tps.cpp");
  EXPECT_STREQ(plain_file_name("varios1.cpp"), "varios1.cpp");
  EXPECT_STREQ(plain_file_name("dir/"), "");
}

// Empty arrays are valid and given back; the sanitizer build and valgrind
// check that nothing leaks and nothing is freed twice.
TEST(Allocation, ZeroSizesAreAccepted) {
  free_dvector_lf(make_dvector_lf(0, ALLOC_HERE));
  free_ivector_lf(make_ivector_lf(0, ALLOC_HERE));
  free_svector_lf(make_svector_lf(0, ALLOC_HERE));
  free_dmatrix_lf(make_dmatrix_lf(0, 5, ALLOC_HERE), 0);
  free_imatrix_lf(make_imatrix_lf(4, 0, ALLOC_HERE), 4);
  free_smatrix_lf(make_smatrix_lf(0, 0, ALLOC_HERE), 0);
}

TEST(Allocation, MatrixRowsAreSeparateAndWritable) {
  const int rows = 5;
  const int cols = 3;
  double** m = make_dmatrix_lf(rows, cols, ALLOC_HERE);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) m[r][c] = r * 10 + c;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) EXPECT_EQ(m[r][c], r * 10 + c);
  }
  free_dmatrix_lf(m, rows);
}

}  // namespace
