// Solve's forward elimination, in blocks of steps, and its back substitution.
#include <algorithm>

#include "libs/nup_cond_internal.h"
#include "libs/parallel.h"

namespace {

// b[row] += Σ_{k0 <= k < k1} a[row][k]·b[k], k increasing, for each of the
// `count` rows (four at a time interleaved, each its own chain).
void add_block_terms(const double* const* a, const int* rows, int count, int k0, int k1,
                     double* b) {
  if (count == 4) {
    const double* r0 = a[rows[0]];
    const double* r1 = a[rows[1]];
    const double* r2 = a[rows[2]];
    const double* r3 = a[rows[3]];
    double s0 = b[rows[0]];
    double s1 = b[rows[1]];
    double s2 = b[rows[2]];
    double s3 = b[rows[3]];
    for (int k = k0; k < k1; ++k) {
      const double bk = b[k];
      s0 = s0 + r0[k] * bk;
      s1 = s1 + r1[k] * bk;
      s2 = s2 + r2[k] * bk;
      s3 = s3 + r3[k] * bk;
    }
    b[rows[0]] = s0;
    b[rows[1]] = s1;
    b[rows[2]] = s2;
    b[rows[3]] = s3;
    return;
  }
  for (int q = 0; q < count; ++q) {
    const double* r = a[rows[q]];
    double s = b[rows[q]];
    for (int k = k0; k < k1; ++k) s = s + r[k] * b[k];
    b[rows[q]] = s;
  }
}

// Steps [k0, k1): the rows in an exchange step by step, then every other
// later row adds the steps' terms in order.
void forward_block(const double* const* a, int n, const int* p, double* b, int k0, int k1) {
  int exchanged[2 * kSolveBlock];
  const int n_exchanged = exchange_rows(p, k0, k1, exchanged);
  const int* exchanged_end = exchanged + n_exchanged;
  // Their multipliers, read row by row first (reading them step by step
  // would touch a different row, and page, at every read).
  double multiplier[2 * kSolveBlock * kSolveBlock];
  const int steps = k1 - k0;
  for (int slot = 0; slot < n_exchanged; ++slot) {
    const double* row = a[exchanged[slot]];
    for (int k = k0; k < std::min(k1, exchanged[slot]); ++k)
      multiplier[slot * steps + (k - k0)] = row[k];
  }
  for (int k = k0; k < k1; ++k) {
    const int m = p[k];
    const double t = b[m];
    b[m] = b[k];
    b[k] = t;
    for (const int* it = std::upper_bound(static_cast<const int*>(exchanged), exchanged_end, k);
         it != exchanged_end; ++it) {
      b[*it] = b[*it] + multiplier[(it - exchanged) * steps + (k - k0)] * t;
    }
  }
  parallel_for(k1, n, min_share(steps), [&](int lo, int hi) {
    const int* next_exchanged =
        std::lower_bound(static_cast<const int*>(exchanged), exchanged_end, lo);
    int pending[4];
    int count = 0;
    for (int i = lo; i < hi; ++i) {
      if (next_exchanged != exchanged_end && *next_exchanged == i) {
        ++next_exchanged;
        continue;
      }
      pending[count++] = i;
      if (count == 4) {
        add_block_terms(a, pending, count, k0, k1, b);
        count = 0;
      }
    }
    add_block_terms(a, pending, count, k0, k1, b);
  });
}

}  // namespace

// The stored multipliers are negated, so this adds.
void forward_elimination(const double* const* a, int n, const int* p, double* b) {
  for (int k0 = 0; k0 < n - 1; k0 += kSolveBlock)
    forward_block(a, n, p, b, k0, std::min(k0 + kSolveBlock, n - 1));
}

// One dot product per row in increasing column: a single dependent chain, the
// floor of every solve. The row above is the next to be read; prefetching it
// while this row is summed keeps the stream from memory going across the row
// boundary.
void back_substitution(const double* const* a, int n, double* b) {
  constexpr int kPrefetchStride = 8;  // doubles per cache line
  for (int i = n - 1; i >= 0; --i) {
    const double* row = a[i];
    const double* next = i > 0 ? a[i - 1] : row;
    double s = b[i];
    int j = i + 1;
    for (; j + kPrefetchStride <= n; j += kPrefetchStride) {
      __builtin_prefetch(next + j - 1, 0, 3);
      for (int q = j; q < j + kPrefetchStride; ++q) s = s - row[q] * b[q];
    }
    for (; j < n; ++j) s = s - row[j] * b[j];
    b[i] = s / row[i];
  }
}
