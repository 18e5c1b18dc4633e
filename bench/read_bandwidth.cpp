// Read bandwidth of the machine: every thread of the pool sums its own
// contiguous part of a 1 GiB array; best of five passes, in GB/s. The floor
// of a memory-bound step is the bytes it reads divided by this figure.
#include <cstdio>
#include <vector>

#include "bench/read_pass.h"
#include "libs/parallel/parallel.h"

using namespace adv;

int main() {
  const long length = (1L << 30) / sizeof(double);
  const int parts = 1 << 14;  // the pool takes int ranges; each part is 64 KiB
  std::vector<double> a(static_cast<size_t>(length), 1.0);
  std::vector<double> sums(static_cast<size_t>(thread_count()), 0.0);
  const double best = read_bandwidth(a, parts, 5, sums);
  std::printf("read bandwidth, %d threads: %.1f GB/s (checksum %.0f)\n", thread_count(), best,
              sums[0]);
  return 0;
}
