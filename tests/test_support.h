// Helpers shared by the tests: a child process with captured output, a
// temporary working directory, file reading, and owners for arrays from the
// checked allocators so an early ASSERT does not leak.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "varios1/varios1.h"

// What a child process left: its exit status (or -signal) and its streams.
struct ChildResult {
  int status;
  std::string out;
  std::string err;
};

// Runs body() in a forked child with stdout and stderr captured; the child
// exits with 0 if body returns. address_space_limit (bytes, 0 for none) is
// set as RLIMIT_AS in the child first.
ChildResult run_in_child(const std::function<void()>& body, unsigned long address_space_limit = 0);

// Runs the program at `path` with `args` in directory `dir`, with stdin from
// /dev/null and a time limit in seconds; environment additions as NAME=VALUE.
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
bool file_exists(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);

// The bit pattern of a double, to compare results bit for bit (NaN included).
unsigned long long bits_of(double x);

// Owners for checked-allocator arrays.
struct DVector {
  explicit DVector(int n);
  ~DVector();
  DVector(const DVector&) = delete;
  DVector& operator=(const DVector&) = delete;
  double& operator[](int i) { return data[i]; }
  double* data;
};
struct IVector {
  explicit IVector(int n);
  ~IVector();
  IVector(const IVector&) = delete;
  IVector& operator=(const IVector&) = delete;
  int& operator[](int i) { return data[i]; }
  int* data;
};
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

// A mesh of the unit square with n nodes per side, given back at the end.
struct MeshOwner {
  explicit MeshOwner(int n);
  explicit MeshOwner(Mesh m) : mesh(m) {}
  ~MeshOwner();
  MeshOwner(const MeshOwner&) = delete;
  MeshOwner& operator=(const MeshOwner&) = delete;
  Mesh mesh;
};
