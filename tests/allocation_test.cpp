/*
 * Checks how the vector and matrix allocators behave on negative sizes, on exhausted memory and on
 * size zero, and that matrix rows do not overlap. A refused or failed request ends the process, so
 * those cases run in a child whose exit status and captured stdout and stderr are compared with
 * the exact expected text. The accepted requests run in the test process itself, where the heap
 * requests they make are counted. Every block made there goes back through the release function of
 * its own element type, and a matrix release also takes the row count it was made with.
 */
#include "varios1/allocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fail_malloc.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

// The file name and 42 must match the arguments the requests below pass by hand; the negative-size
// and no-memory texts both build on this line.
const std::string kHead = "?? ERROR ==> Archivo 'caller.cpp' linea '42'\n";
const std::string kNegative = "ad_exp_tps: negative array size\n" + kHead;
const std::string kNoMemory =
    "ad_exp_tps: cannot allocate memory\n" + kHead + "             Memoria Dinamica no disponible.\n";

// Only the second line differs between cases: a vector reports its one size, a matrix its rows and
// then its columns, as in '3 -2'.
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
    // No newline and no flush here, so the text reaches the parent only if the failing path
    // flushes stdout before it exits.
    std::printf("pending");
    c.request();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "pending");
  EXPECT_EQ(r.err, kNegative + c.second_line);
}

// For matrices, one negative dimension is enough for refusal, whichever it is and even when the
// other is 0.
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
    // Counted from 1. For a matrix, call 1 is the row-pointer array and call r + 2 is row r, so
    // the last of 3 rows is call 4.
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
      // Armed after the printf, so that a buffer stdio may allocate on first use is not counted as
      // a malloc of the request.
      fail_nth_malloc(c.failing_call);
      c.request();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "pending");
    EXPECT_EQ(r.err, kNoMemory);
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit a real request fails in the platform's
// allocator (the sanitizer build reserves too much address space for this).
TEST(Allocation, RealOutOfMemoryUnderAddressSpaceLimit) {
  // Each row takes 100000 * 8 = 800000 bytes, far below the 512 MiB limit, but 2000 rows need
  // 1.6e9 bytes, so the failure comes partway through the rows.
  const ChildResult r =
      run_in_child([] { (void)make_dmatrix_lf(2000, 100000, 42, "caller.cpp"); }, 512UL << 20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kNoMemory);
}
#endif

TEST(Allocation, DiagnosticNamesThePlainSourceFileOfTheCaller) {
  const ChildResult r = run_in_child([] { (void)make_dvector_lf(-3, ALLOC_HERE); });
  EXPECT_EQ(r.status, 1);
  // The match stops before the line number, which moves with edits to this source; position 0
  // means nothing precedes the diagnostic.
  EXPECT_EQ(r.err.find("ad_exp_tps: negative array size\n?? ERROR ==> Archivo 'allocation_test.cpp' linea '"),
            0u)
      << r.err;
}

TEST(Allocation, PlainFileNameDropsDirectories) {
  EXPECT_STREQ(plain_file_name("/a/b/ad_exp_tps.cpp"), "ad_exp_tps.cpp");
  EXPECT_STREQ(plain_file_name("varios1.cpp"), "varios1.cpp");
  EXPECT_STREQ(plain_file_name("dir/"), "");
}

// Size 0 is accepted: a usable (non-null) empty block, a matrix with no
// rows asks only for its row-pointer array, one with empty rows still gets a
// block of its own for every row. The sanitizer build and valgrind check the
// releases.
TEST(Allocation, ZeroSizesAreAccepted) {
  // Counts whatever the callable requests from the heap, so a body must allocate nothing besides
  // the block under test.
  const auto requests_for = [](const std::function<void()>& allocate_and_free) {
    const long before = heap_requests();
    allocate_and_free();
    return heap_requests() - before;
  };
  EXPECT_EQ(requests_for([] {
              double* v = make_dvector_lf(0, ALLOC_HERE);
              EXPECT_NE(v, nullptr);
              free_dvector_lf(v);
            }),
            1);
  EXPECT_EQ(requests_for([] {
              int* v = make_ivector_lf(0, ALLOC_HERE);
              EXPECT_NE(v, nullptr);
              free_ivector_lf(v);
            }),
            1);
  EXPECT_EQ(requests_for([] {
              float* v = make_svector_lf(0, ALLOC_HERE);
              EXPECT_NE(v, nullptr);
              free_svector_lf(v);
            }),
            1);
  EXPECT_EQ(requests_for([] {
              double** m = make_dmatrix_lf(0, 5, ALLOC_HERE);
              EXPECT_NE(m, nullptr);
              free_dmatrix_lf(m, 0);
            }),
            1);
  // One row-pointer array plus 4 empty rows gives 5 requests; the inner loop compares each row
  // with all earlier ones, so no two may share an address.
  EXPECT_EQ(requests_for([] {
              int** m = make_imatrix_lf(4, 0, ALLOC_HERE);
              for (int r = 0; r < 4; ++r) {
                EXPECT_NE(m[r], nullptr) << r;
                for (int q = 0; q < r; ++q) EXPECT_NE(m[r], m[q]) << r << " " << q;
              }
              free_imatrix_lf(m, 4);
            }),
            5);
  EXPECT_EQ(requests_for([] {
              float** m = make_smatrix_lf(0, 0, ALLOC_HERE);
              EXPECT_NE(m, nullptr);
              free_smatrix_lf(m, 0);
            }),
            1);
}

TEST(Allocation, MatrixRowsAreSeparateAndWritable) {
  const int rows = 5;
  const int cols = 3;
  double** m = make_dmatrix_lf(rows, cols, ALLOC_HERE);
  for (int r = 0; r < rows; ++r) {
    // With 3 columns, r * 10 + c differs for every element (row 4, column 2 holds 42). All are
    // written before any is read, so overlapping rows would show as a wrong value.
    for (int c = 0; c < cols; ++c) m[r][c] = r * 10 + c;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) EXPECT_EQ(m[r][c], r * 10 + c);
  }
  free_dmatrix_lf(m, rows);
}

}  // namespace
