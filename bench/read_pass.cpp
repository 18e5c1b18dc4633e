/*
 * Measures read speed by timing repeated sums over the whole array and keeping the fastest pass.
 * The pool hands out runs of parts, each chunk sums its run with AVX2, and the total goes to that
 * chunk's own slot, so threads never add to the same one.
 */
#include "bench/read_pass.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>

#include "libs/parallel/parallel.h"

namespace adv {

namespace {

// Needs a CPU with AVX2. Whole groups of 16 doubles are read: a part of 8192 takes 512 turns.
__attribute__((target("avx2"))) double sum_range(const double* a, long lo, long hi) {
  __m256d s0 = _mm256_setzero_pd();
  __m256d s1 = s0;
  __m256d s2 = s0;
  __m256d s3 = s0;
  for (long i = lo; i + 16 <= hi; i += 16) {
    s0 = _mm256_add_pd(s0, _mm256_loadu_pd(a + i));
    s1 = _mm256_add_pd(s1, _mm256_loadu_pd(a + i + 4));
    s2 = _mm256_add_pd(s2, _mm256_loadu_pd(a + i + 8));
    s3 = _mm256_add_pd(s3, _mm256_loadu_pd(a + i + 12));
  }
  double out[4];
  _mm256_storeu_pd(out, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
  return out[0] + out[1] + out[2] + out[3];
}

}  // namespace

double read_bandwidth(const std::vector<double>& data, int parts, int passes,
                      std::vector<double>& sums) {
  const long length = static_cast<long>(data.size());
  const long part = length / parts;
  double best = 0.0;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    // Chunk numbers index sums, hence one entry per thread.
    parallel_chunks(0, parts, 1, [&](int chunk, int lo, int hi) {
      sums[static_cast<size_t>(chunk)] += sum_range(data.data(), lo * part, hi * part);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counts just what was read: 100 doubles in 8 parts give 12 each, so 96.
    best = std::max(best, static_cast<double>(part * parts) * sizeof(double) / seconds / 1e9);
  }
  return best;
}

}  // namespace adv
