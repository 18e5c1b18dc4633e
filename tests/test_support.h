// Helpers shared by the tests: a child process with captured output, a
// temporary working directory, file reading, owners for arrays from the
// checked allocators so an early ASSERT does not leak, and one owner for the
// global switches of the pool and the solver.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "varios1/allocation.h"
#include "varios1/varios1.h"

// What a child process left: its exit status (or -signal) and its streams.
struct ChildResult {
  int status;
  std::string out;
  std::string err;
};

// Runs body() in a forked child with stdout and stderr captured; the child
// exits with 0 if body returns. address_space_limit (bytes, 0 for none) is
// set as RLIMIT_AS in the child first; after timeout_seconds the child is
// ended by SIGALRM (status -SIGALRM).
ChildResult run_in_child(const std::function<void()>& body, unsigned long address_space_limit = 0,
                         int timeout_seconds = 120);

// How to start the program for launch_program.
struct Launch {
  std::vector<std::string> args;
  std::string dir;                        // working directory
  std::vector<std::string> environment;   // additions, NAME=VALUE
  int timeout_seconds = 120;              // then SIGALRM ends it
  unsigned long address_space_limit = 0;  // RLIMIT_AS in bytes, 0 for none
  // RLIMIT_FSIZE in bytes, 0 for none; writes beyond it fail with EFBIG as on
  // a full disk (SIGXFSZ is ignored).
  unsigned long file_size_limit = 0;
  std::string stdout_path;  // where stdout goes instead of being captured (e.g. /dev/full)
  unsigned long stack_limit = 0;  // RLIMIT_STACK in bytes, 0 for none
};

// Runs the program at `path` as `launch` says, with stdin from /dev/null.
ChildResult launch_program(const std::string& path, const Launch& launch);

// launch_program with arguments, directory, time limit and environment only.
ChildResult run_program(const std::string& path, const std::vector<std::string>& args,
                        const std::string& dir, int timeout_seconds = 120,
                        const std::vector<std::string>& environment = {});

// A fresh directory under the system's temporary directory, removed with its
// contents when the owner goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The working directory changed to dir for the owner's lifetime.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

std::string read_file(const std::string& path);
// Writes text to path, creating the directories above it.
void write_file(const std::string& path, const std::string& text);
// The names in a directory, sorted.
std::vector<std::string> directory_entries(const std::string& dir);
bool file_exists(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
// The program's standard error text without its inaccuracy warnings: for
// tests of other messages on runs too coarse to be accurate.
std::string without_inaccuracy_warning(const std::string& err);

// Runs the program at `path` with args in a fresh directory at the thread
// count `threads` and expects status 0, the standard error stream, the
// transcript and the six data files of the run recorded in directory
// `golden` (files stderr, transcript, numerica, …), byte for byte, and no
// other file.
void expect_recorded_run(const std::string& path, const std::vector<std::string>& args,
                         const std::string& golden, const char* threads);

// The bit pattern of a double, to compare results bit for bit (NaN included).
unsigned long long bits_of(double x);

// Owners for checked-allocator arrays: a vector of doubles or ints, a
// matrix of doubles.
template <typename T>
struct VectorOwner {
  static_assert(std::is_same_v<T, double> || std::is_same_v<T, int>);
  explicit VectorOwner(int n) {
    if constexpr (std::is_same_v<T, double>) {
      data = make_dvector_lf(n, ALLOC_HERE);
    } else {
      data = make_ivector_lf(n, ALLOC_HERE);
    }
  }
  ~VectorOwner() {
    if constexpr (std::is_same_v<T, double>) {
      free_dvector_lf(data);
    } else {
      free_ivector_lf(data);
    }
  }
  VectorOwner(const VectorOwner&) = delete;
  VectorOwner& operator=(const VectorOwner&) = delete;
  T& operator[](int i) { return data[i]; }
  T* data;
};
using DVector = VectorOwner<double>;
using IVector = VectorOwner<int>;

struct DMatrix {
  DMatrix(int rows, int cols);
  ~DMatrix();
  DMatrix(const DMatrix&) = delete;
  DMatrix& operator=(const DMatrix&) = delete;
  double* operator[](int i) { return data[i]; }
  int rows;
  int cols;
  double** data;
};

// Every kernel in its portable form (true) or the best form the processor
// has (false).
void use_portable_kernels(bool portable);

// The pool's thread count and the test hooks of the pool, the solver and
// the kernels for the owner's lifetime: it sets the thread count it is given (and every hook
// off), the setters change one switch at a time, and on release the thread
// count is back to what it was and every hook off, even after an early ASSERT.
// Made and released outside parallel phases and ThreadLimits.
class TestSwitches {
 public:
  explicit TestSwitches(int threads);
  ~TestSwitches();
  TestSwitches(const TestSwitches&) = delete;
  TestSwitches& operator=(const TestSwitches&) = delete;
  TestSwitches& threads(int count);
  // Every parallel loop split over all threads, however short its range.
  TestSwitches& split_every_loop(bool on);
  // The forward elimination's helper threads at every order.
  TestSwitches& helpers_at_every_order(bool on);
  // Room for this many pending rows in the forward elimination (0: full).
  TestSwitches& pending_rows(int room);
  // The forward elimination's helpers stalled before about every other commit.
  TestSwitches& stall_helpers(bool on);
  // The kernels' portable forms (on) or the best the processor has (off).
  TestSwitches& portable_kernels(bool on);

 private:
  void hooks_off();
  int threads_before_;
};

// A mesh of the unit square with n nodes per side, given back at the end.
struct MeshOwner {
  explicit MeshOwner(int n);
  explicit MeshOwner(Mesh m) : mesh(m) {}
  ~MeshOwner();
  MeshOwner(const MeshOwner&) = delete;
  MeshOwner& operator=(const MeshOwner&) = delete;
  Mesh mesh;
};
