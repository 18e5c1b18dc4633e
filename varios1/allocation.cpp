/*
 * Allocates int, float and double vectors and row-pointer matrices with malloc, and ends the
 * process instead of returning a null pointer. The typed functions forward to shared templates,
 * passing along the caller's line and file for the error text. A negative size prints its message
 * and exits at once, while exhausted memory first goes through the installed handler, if there is
 * one. Elements are left uninitialised.
 */
#include "varios1/allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<adv::NoMemoryHandler> no_memory_handler{nullptr};

// A line with the program's prefix naming the reason, then the head line.
void write_head_line(const char* reason, int line, const char* file) {
  std::fprintf(stderr, "ad_exp_tps: %s\n", reason);
  std::fprintf(stderr, "?? ERROR ==> Archivo '%s' linea '%d'\n", file, line);
}

constexpr const char* kNegativeSize = "negative array size";

// One block of count elements; count >= 0. A byte count beyond size_t takes
// the memory path rather than wrapping to a smaller block. malloc(0) may give
// a null pointer, so an empty block asks for one byte instead.
void* obtain_block(int count, std::size_t element_size, int line, const char* file) {
  // With a 32-bit size_t and 8-byte elements the limit is 536870911; a count of 536870912 would
  // multiply to 2^32 and wrap to 0 bytes, so dividing first catches it.
  const auto elements = static_cast<std::size_t>(count);
  if (elements > SIZE_MAX / element_size) adv::fail_no_memory_lf(line, file);
  const std::size_t bytes = elements * element_size;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) adv::fail_no_memory_lf(line, file);
  return block;
}

template <typename T>
T* make_vector(int count, int line, const char* file) {
  // A negative count is tested before the conversion to size_t, which would turn it into a huge
  // value, and it does not reach the no-memory handler.
  if (count < 0) {
    write_head_line(kNegativeSize, line, file);
    std::fprintf(stderr, "             La memoria no puede ser negativa '%d'.\n", count);
    msalida();
  }
  return static_cast<T*>(obtain_block(count, sizeof(T), line, file));
}

// The row count must match the rows actually allocated: fewer leaks the rest, more reads past the
// pointer table.
template <typename T>
void free_matrix(T** matrix, int rows) {
  for (int r = 0; r < rows; ++r) std::free(matrix[r]);
  std::free(matrix);
}

// Rows obtained before a failing one are given back before the failure.
template <typename T>
T** make_matrix(int rows, int cols, int line, const char* file) {
  if (cols < 0 || rows < 0) {
    write_head_line(kNegativeSize, line, file);
    std::fprintf(stderr, "             La memoria no puede ser negativa '%d %d'.\n", rows, cols);
    msalida();
  }
  T** matrix = static_cast<T**>(obtain_block(rows, sizeof(T*), line, file));
  const auto elements = static_cast<std::size_t>(cols);
  // The row size is the same for every row, so one check before the loop is enough; only the
  // pointer table exists to be freed here.
  if (elements > SIZE_MAX / sizeof(T)) {
    std::free(matrix);
    adv::fail_no_memory_lf(line, file);
  }
  for (int r = 0; r < rows; ++r) {
    matrix[r] = static_cast<T*>(std::malloc(cols == 0 ? 1 : elements * sizeof(T)));
    if (matrix[r] == nullptr) {
      // Passing r frees rows 0 to r-1 only, since the later pointers are still uninitialised.
      free_matrix(matrix, r);
      adv::fail_no_memory_lf(line, file);
    }
  }
  return matrix;
}

}  // namespace

void adv::set_no_memory_handler(NoMemoryHandler handler) { no_memory_handler.store(handler); }

void adv::fail_no_memory_lf(int line, const char* file) {
  // Loading once makes the test and the call use the same pointer even if another thread replaces
  // it. A handler that returns falls through to the message and exit.
  if (const NoMemoryHandler handler = no_memory_handler.load()) handler();
  write_head_line("cannot allocate memory", line, file);
  std::fprintf(stderr, "             Memoria Dinamica no disponible.\n");
  msalida();
}

void msalida() {
  // Flushes all open output streams before std::exit runs the registered exit handlers.
  std::fflush(nullptr);
  std::exit(1);
}

int* make_ivector_lf(int count, int line, const char* file) {
  return make_vector<int>(count, line, file);
}
float* make_svector_lf(int count, int line, const char* file) {
  return make_vector<float>(count, line, file);
}
double* make_dvector_lf(int count, int line, const char* file) {
  return make_vector<double>(count, line, file);
}

int** make_imatrix_lf(int rows, int cols, int line, const char* file) {
  return make_matrix<int>(rows, cols, line, file);
}
float** make_smatrix_lf(int rows, int cols, int line, const char* file) {
  return make_matrix<float>(rows, cols, line, file);
}
double** make_dmatrix_lf(int rows, int cols, int line, const char* file) {
  return make_matrix<double>(rows, cols, line, file);
}

void free_ivector_lf(int* vector) { std::free(vector); }
void free_svector_lf(float* vector) { std::free(vector); }
void free_dvector_lf(double* vector) { std::free(vector); }

void free_imatrix_lf(int** matrix, int rows) { free_matrix(matrix, rows); }
void free_smatrix_lf(float** matrix, int rows) { free_matrix(matrix, rows); }
void free_dmatrix_lf(double** matrix, int rows) { free_matrix(matrix, rows); }
