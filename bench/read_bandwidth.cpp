// Read bandwidth of the machine: every thread of the pool sums its own
// contiguous part of a 1 GiB array; best of five passes, in GB/s. The floor
// of a memory-bound step is the bytes it reads divided by this figure.
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "libs/parallel/parallel.h"

using namespace adv;

namespace {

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

int main() {
  const long length = (1L << 30) / sizeof(double);
  const int parts = 1 << 14;  // the pool takes int ranges; each part is 64 KiB
  std::vector<double> a(static_cast<size_t>(length), 1.0);
  std::vector<double> sums(static_cast<size_t>(thread_count()));
  double best = 0.0;
  for (int pass = 0; pass < 5; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    parallel_chunks(0, parts, 1, [&](int chunk, int lo, int hi) {
      sums[static_cast<size_t>(chunk)] =
          sum_range(a.data(), lo * (length / parts), hi * (length / parts));
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, static_cast<double>(length) * sizeof(double) / seconds / 1e9);
  }
  std::printf("read bandwidth, %d threads: %.1f GB/s (checksum %.0f)\n", thread_count(), best,
              sums[0]);
  return 0;
}
