// Checked allocation of vectors and matrices.
//
// A vector is one contiguous block of `count` elements; a matrix is an array
// of `rows` row pointers, each to a separately obtained row of `cols`
// elements. Neither stores its size: the caller keeps it, and hands the row
// count back to the matrix releaser. Contents start uninitialised.
//
// An allocator never fails back to its caller. A negative size, or memory
// that cannot be obtained (a byte count that cannot be represented included),
// writes to the standard error stream a line "ad_exp_tps: " and the reason
// ("negative array size", "cannot allocate memory"), then the two-line
// diagnostic naming the caller's source file and line, and ends the process
// through `msalida` with status 1.
// A size of 0 is accepted and gives an empty array that the releaser accepts.
//
// `line` and `file` serve only that diagnostic. Callers pass their own through
// the ALLOC_HERE macro, which gives the plain file name without directories.
#pragma once

// Flushes every open output stream and ends the process with status 1.
[[noreturn]] void msalida();

int* make_ivector_lf(int count, int line, const char* file);
float* make_svector_lf(int count, int line, const char* file);
double* make_dvector_lf(int count, int line, const char* file);

int** make_imatrix_lf(int rows, int cols, int line, const char* file);
float** make_smatrix_lf(int rows, int cols, int line, const char* file);
double** make_dmatrix_lf(int rows, int cols, int line, const char* file);

void free_ivector_lf(int* vector);
void free_svector_lf(float* vector);
void free_dvector_lf(double* vector);

// Give back rows 0 … rows-1 in ascending order, then the row-pointer array.
// `rows` must be the row count the matrix was obtained with.
void free_imatrix_lf(int** matrix, int rows);
void free_smatrix_lf(float** matrix, int rows);
void free_dmatrix_lf(double** matrix, int rows);

namespace adv {

// The allocators' ending for memory that cannot be obtained, for code that
// obtains its memory otherwise: the two-line diagnostic naming line and
// file, then msalida.
[[noreturn]] void fail_no_memory_lf(int line, const char* file);

// What the allocators and fail_no_memory_lf call first when memory cannot
// be obtained: null (the default) for nothing. The Python module sets one
// that throws std::bad_alloc, so that the interpreter lives on and gets a
// MemoryError; a matrix gives back the rows it had obtained first. After a
// handler that returns come the diagnostic and msalida, as without one.
using NoMemoryHandler = void (*)();
void set_no_memory_handler(NoMemoryHandler handler);

// The plain file name of a path: what follows its last '/'.
constexpr const char* plain_file_name(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') name = p + 1;
  }
  return name;
}

}  // namespace adv

// The caller's line and plain source file name, for the *_lf allocators.
#define ALLOC_HERE __LINE__, ::adv::plain_file_name(__FILE__)
