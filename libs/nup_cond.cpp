// Blocked, vectorised and parallel forms of the elimination, the estimate
// and the substitutions. Every matrix and vector element receives exactly the
// operations of the plain algorithm described in nup_cond.h, in the same
// order: the blocking only changes which element is worked on when, so the
// results are bit for bit those of the plain algorithm, for any thread count.
#include "libs/nup_cond.h"

#include <algorithm>
#include <cstdlib>

#include "libs/nup_cond_kernels.h"
#include "libs/parallel.h"
#include "varios1/allocation.h"

namespace {

constexpr int kPanelSteps = 128;    // elimination steps per outer panel
constexpr int kLeafSteps = 8;       // panel steps done column by column
constexpr int kColumnBlock = 256;   // columns per pass of the bulk update
constexpr int kSolveBlock = 64;     // forward-elimination steps per block
constexpr int kEstimateBlock = 64;  // rows / columns per block of the estimate sweeps
constexpr int kMinColumnsPerThread = 64;
constexpr int kMinRowsPerThread = 16;
// The forward elimination's blocks are short and bound by memory latency;
// beyond a handful of threads the phases cost more than they save.
constexpr int kMinForwardRowsPerThread = 512;

// The elimination's work buffers, obtained once per call from the checked
// allocators (running out ends the program with their diagnostic) and given
// back before Factor returns.
struct Workspace {
  double* row_sums;         // n: the norm's row sums
  double** panel;           // n rows of kPanelSteps: one panel's columns
  double* packed;           // kPanelSteps · (n rounded up to kPackWidth): packed pivot rows
  double* stored;           // three blocks of 2·kPanelSteps² multipliers
  double* step_multiplier;  //   for the rows in an exchange
  double* multiplier;
  int* chunk_best;          // thread_count(): the pivot search's chunk results
};

constexpr int kExchangeBlock = 2 * kPanelSteps * kPanelSteps;

Workspace make_workspace(int n) {
  const int padded = (n + kPackWidth - 1) / kPackWidth * kPackWidth;
  Workspace ws{};
  ws.row_sums = make_dvector_lf(n, ALLOC_HERE);
  ws.panel = make_dmatrix_lf(n, kPanelSteps, ALLOC_HERE);
  ws.packed = make_dvector_lf(kPanelSteps * padded, ALLOC_HERE);
  ws.stored = make_dvector_lf(3 * kExchangeBlock, ALLOC_HERE);
  ws.step_multiplier = ws.stored + kExchangeBlock;
  ws.multiplier = ws.step_multiplier + kExchangeBlock;
  ws.chunk_best = make_ivector_lf(thread_count(), ALLOC_HERE);
  return ws;
}

void free_workspace(Workspace& ws, int n) {
  free_dvector_lf(ws.row_sums);
  free_dmatrix_lf(ws.panel, n);
  free_dvector_lf(ws.packed);
  free_dvector_lf(ws.stored);
  free_ivector_lf(ws.chunk_best);
}

// Largest absolute row sum: each row summed in increasing column (rows in
// parallel), then combined as max_d(s, anorm) in row order, so a NaN row sum
// is passed over exactly as in a plain loop.
double infinity_norm(const double* const* a, int n, double* sums) {
  parallel_for(0, n, kMinRowsPerThread, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j) s = s + abs_d(a[i][j]);
      sums[i] = s;
    }
  });
  double anorm = 0.0;
  for (int i = 0; i < n; ++i) anorm = max_d(sums[i], anorm);
  return anorm;
}

// The rows of a matrix with columns counted from `base`: element (i, j) is
// row[i][j - base]. The elimination works either on the matrix itself
// (base 0) or on a contiguous copy of one panel's columns (base = the panel's
// first column), which the pivot search and the narrow updates of the panel
// read far faster than rows scattered over the heap.
struct Rows {
  double** row;
  int base;
  double& operator()(int i, int j) const { return row[i][j - base]; }
  // Row i from column j on.
  double* from(int i, int j) const { return row[i] + (j - base); }
};

// Rows that take part in an exchange of steps [k0, k1): the steps' own rows
// and their partners, sorted and distinct. Fills rows[] (room for 2·(k1-k0)).
int exchange_rows(const int* p, int k0, int k1, int* rows) {
  int count = 0;
  for (int k = k0; k < k1; ++k) {
    rows[count++] = k;
    if (p[k] != k) rows[count++] = p[k];
  }
  std::sort(rows, rows + count);
  return static_cast<int>(std::unique(rows, rows + count) - rows);
}

// Applies the already factored steps [k0, k1) to columns [c0, c1), c0 >= k1.
//
// Every element of these columns must receive, step by step, the exchange of
// its row and then a - u·t with the pivot row's value u and its row's
// multiplier t of that step (skipped when t is exactly zero). The exchanges
// only move row contents between positions, so they are applied first, all
// of them; then each content, now at its final position, receives its
// updates in step order with the multipliers of the positions it held at each
// step. Contents that end in a pivot position are updated only before their
// own step, from earlier pivot rows: a short forward substitution, row by
// row. Every other row below takes all the steps, through the register-
// blocked kernel with the final pivot rows packed.
void update_columns(const Rows& a, int n, const int* p, int k0, int k1, int c0, int c1,
                    const Workspace& ws) {
  if (k0 >= k1 || c0 >= c1) return;
  const int steps = k1 - k0;
  int exchanged[2 * kPanelSteps];
  const int n_exchanged = exchange_rows(p, k0, k1, exchanged);
  const int* ex_begin = exchanged;
  const int* ex_end = ex_begin + n_exchanged;
  const auto exchange_index = [&](int row) {
    return static_cast<int>(std::lower_bound(ex_begin, ex_end, row) - ex_begin);
  };

  // The stored multipliers of the exchanged rows, read row by row:
  // stored[e·steps + s] = a(exchanged[e], k0 + s) where that row is below
  // step k0 + s.
  double* stored = ws.stored;
  for (int e = 0; e < n_exchanged; ++e) {
    const int row = exchanged[e];
    for (int k = k0; k < std::min(k1, row); ++k)
      stored[static_cast<size_t>(e) * steps + (k - k0)] = a(row, k);
  }
  // Follow the contents through the exchanges (content e starts at position
  // exchanged[e]): at each step a content takes the multiplier of the position
  // it holds then, or none once it is a pivot row.
  int content_at[2 * kPanelSteps];   // by position index
  int position_of[2 * kPanelSteps];  // by content index
  for (int e = 0; e < n_exchanged; ++e) content_at[e] = position_of[e] = e;
  double* step_multiplier = ws.step_multiplier;
  for (int s = 0; s < steps; ++s) {
    const int k = k0 + s;
    if (p[k] != k) {
      const int ek = exchange_index(k);
      const int em = exchange_index(p[k]);
      std::swap(content_at[ek], content_at[em]);
      position_of[content_at[ek]] = ek;
      position_of[content_at[em]] = em;
    }
    for (int c = 0; c < n_exchanged; ++c) {
      const int e = position_of[c];
      step_multiplier[static_cast<size_t>(c) * steps + s] =
          exchanged[e] > k ? -stored[static_cast<size_t>(e) * steps + s] : 0.0;
    }
  }
  // By final position: multiplier[e·steps + s] for the content that ends at
  // exchanged[e].
  double* multiplier = ws.multiplier;
  for (int c = 0; c < n_exchanged; ++c) {
    std::copy_n(step_multiplier + static_cast<long>(c) * steps, steps,
                multiplier + static_cast<long>(position_of[c]) * steps);
  }

  // All exchanges, then the pivot rows' forward substitution.
  parallel_for(c0, c1, kMinColumnsPerThread, [&](int lo, int hi) {
    for (int k = k0; k < k1; ++k) {
      const int m = p[k];
      if (m == k) continue;
      std::swap_ranges(a.from(k, lo), a.from(k, hi), a.from(m, lo));
    }
    for (int i = k0 + 1; i < k1; ++i) {
      const double* t = multiplier + static_cast<size_t>(exchange_index(i)) * steps;
      for (int s = 0; s < i - k0; ++s) {
        if (t[s] != 0.0) row_update(a.row[i], a.row[k0 + s], t[s], lo - a.base, hi - a.base);
      }
    }
  });

  // Every row below the steps, with the final pivot rows packed once.
  const double* pivots[kPanelSteps];
  for (int s = 0; s < steps; ++s) pivots[s] = a.row[k0 + s];
  const int padded = (c1 - c0 + kPackWidth - 1) / kPackWidth * kPackWidth;
  double* packed = ws.packed;
  parallel_for(0, padded / kPackWidth, 8, [&](int lo, int hi) {
    pack_pivot_rows(pivots, steps, c0 - a.base + lo * kPackWidth,
                    std::min(c1, c0 + hi * kPackWidth) - a.base,
                    packed + static_cast<size_t>(lo) * steps * kPackWidth);
  });
  parallel_for(k1, n, kMinRowsPerThread, [&](int lo, int hi) {
    double t[4 * kPanelSteps];
    for (int cb = c0; cb < c1; cb += kColumnBlock) {
      const int ce = std::min(cb + kColumnBlock, c1);
      const double* block = packed + static_cast<size_t>(cb - c0) * steps;
      const int* ex = std::lower_bound(ex_begin, ex_end, lo);
      for (int r = lo; r < hi; r += 4) {
        const int nrows = std::min(4, hi - r);
        double* rows[4];
        for (int q = 0; q < nrows; ++q) {
          const int i = r + q;
          rows[q] = a.row[i];
          while (ex != ex_end && *ex < i) ++ex;
          if (ex != ex_end && *ex == i) {
            const double* own = multiplier + static_cast<size_t>(ex - ex_begin) * steps;
            for (int s = 0; s < steps; ++s) t[s * 4 + q] = own[s];
          } else {
            for (int s = 0; s < steps; ++s) t[s * 4 + q] = -a(i, k0 + s);
          }
        }
        rows_update(rows, nrows, block, t, steps, cb - a.base, ce - a.base);
      }
    }
  });
}

// The first row of the largest |a(i, k)| among non-NaN values of rows
// [lo, hi), or -1 when there is none.
int first_largest(const Rows& a, int k, int lo, int hi) {
  int best = -1;
  for (int i = lo; i < hi; ++i) {
    const double v = abs_d(a(i, k));
    if (v == v && (best < 0 || v > abs_d(a(best, k)))) best = i;
  }
  return best;
}

// Plain steps k0 … k1-1 on columns [k0, k1) only. Returns k+1 at an exactly
// zero pivot in column k (nothing of that step done), else 0.
//
// The pivot search of the plain algorithm (m = k, then m = i whenever
// |a(i,k)| > |a(m,k)|) keeps row k when a(k,k) is NaN and otherwise finds the
// first row of the largest non-NaN magnitude; chunks of rows each find their
// own first largest and are combined in row order by the same rule. Each
// step's row updates and the search for the next step's pivot share one pass
// over the rows, in parallel.
int factor_leaf(const Rows& a, int n, int* p, int k0, int k1, const Workspace& ws) {
  constexpr int kMinLeafRowsPerThread = 192;
  int* chunk_best = ws.chunk_best;
  const auto combine = [&](int k, int chunks) {
    int m = k;
    for (int c = 0; c < chunks; ++c) {
      const int b = chunk_best[c];
      if (b >= 0 && abs_d(a(b, k)) > abs_d(a(m, k))) m = b;
    }
    return m;
  };
  int chunks = parallel_chunks(k0, n, kMinLeafRowsPerThread, [&](int c, int lo, int hi) {
    chunk_best[c] = first_largest(a, k0, lo, hi);
  });
  int m = combine(k0, chunks);
  for (int k = k0; k < k1; ++k) {
    // Find pivot and test for singularity.
    if (a(m, k) == 0.0) return k + 1;
    p[k] = m;
    if (m != k) {
      p[n - 1] = -p[n - 1];
      std::swap_ranges(a.from(k, k), a.from(k, k1), a.from(m, k));
    }
    // Store the negated multiplier; skip a row whose multiplier is zero.
    const double* pivot_row = a.from(k, k);
    const bool search_next = k + 1 < k1;
    chunks = parallel_chunks(k + 1, n, kMinLeafRowsPerThread, [&](int c, int lo, int hi) {
      for (int i = lo; i < hi; ++i) {
        double* row = a.from(i, k);
        const double t = row[0] / pivot_row[0];
        row[0] = -t;
        if (t != 0.0) {
          for (int j = 1; j < k1 - k; ++j) row[j] = row[j] - pivot_row[j] * t;
        }
      }
      if (search_next) chunk_best[c] = first_largest(a, k + 1, lo, hi);
    });
    if (search_next) m = combine(k + 1, chunks);
  }
  return 0;
}

// Steps k0 … k1-1 on columns [k0, k1), recursively: the left half, its
// updates to the right half, then the right half. On a zero pivot the steps
// already taken reach every column of the range before returning, so the
// range is as the plain algorithm leaves it.
int factor_panel(const Rows& a, int n, int* p, int k0, int k1, const Workspace& ws) {
  if (k1 - k0 <= kLeafSteps) return factor_leaf(a, n, p, k0, k1, ws);
  const int h = k0 + (k1 - k0) / 2;
  const int left = factor_panel(a, n, p, k0, h, ws);
  if (left != 0) {
    update_columns(a, n, p, k0, left - 1, h, k1, ws);
    return left;
  }
  update_columns(a, n, p, k0, h, h, k1, ws);
  return factor_panel(a, n, p, h, k1, ws);
}

// Gaussian elimination with partial pivoting, steps 0 … n-2, by panels.
// Each panel's columns are factored in a contiguous copy and copied back;
// then the panel's steps reach the columns to its right.
int eliminate(double** a, int n, int* p, const Workspace& ws) {
  const Rows matrix{a, 0};
  for (int k0 = 0; k0 < n - 1; k0 += kPanelSteps) {
    const int k1 = std::min(k0 + kPanelSteps, n - 1);
    const int width = k1 - k0;
    const auto copy_panel = [&](bool in) {
      parallel_for(k0, n, kMinRowsPerThread * 4, [&](int lo, int hi) {
        for (int i = lo; i < hi; ++i) {
          double* packed = ws.panel[i];
          double* original = a[i] + k0;
          for (int j = 0; j < width; ++j) {
            if (in) {
              packed[j] = original[j];
            } else {
              original[j] = packed[j];
            }
          }
        }
      });
    };
    copy_panel(true);
    const int status = factor_panel(Rows{ws.panel, k0}, n, p, k0, k1, ws);
    copy_panel(false);
    if (status != 0) {
      update_columns(matrix, n, p, k0, status - 1, k1, n, ws);
      return status;
    }
    update_columns(matrix, n, p, k0, k1, k1, n, ws);
  }
  return 0;
}

// U^T w = -e with e_k = ±1 chosen against the sign of the partial sum. Each
// sum t_k = Σ_{i<k} a[i][k]·w[i] accumulates in increasing i, but row by row:
// once w[i] is known, row i adds its terms to every later column's sum
// (held in w until w[k] is formed), the columns beyond a block in parallel.
void solve_transposed_upper(double* const* a, int n, double* w) {
  for (int k = 0; k < n; ++k) w[k] = 0.0;
  for (int r0 = 0; r0 < n; r0 += kEstimateBlock) {
    const int r1 = std::min(r0 + kEstimateBlock, n);
    for (int i = r0; i < r1; ++i) {
      if (i == 0) {
        w[0] = -1.0 / a[0][0];
      } else {
        const double t = w[i];
        const double ek = t < 0.0 ? -1.0 : 1.0;
        w[i] = -(ek + t) / a[i][i];
      }
      const double* row = a[i];
      for (int k = i + 1; k < r1; ++k) w[k] = w[k] + row[k] * w[i];
    }
    parallel_for(r1, n, kMinColumnsPerThread * 4, [&](int lo, int hi) {
      for (int i = r0; i < r1; ++i) {
        const double* row = a[i];
        const double wi = w[i];
        for (int k = lo; k < hi; ++k) w[k] = w[k] + row[k] * wi;
      }
    });
  }
}

// The multipliers and exchanges in reverse: for k = n-2 … 0, w[k] += the sum
// over i > k of a[i][k]·w[i] (increasing i), then w[k] <-> w[p[k]]. The sums
// read columns; each strip of columns is first copied into a contiguous
// buffer (when one can be had) so they read memory in order.
void apply_multipliers_in_reverse(double* const* a, int n, const int* p, double* w) {
  const size_t strip_size = static_cast<size_t>(kEstimateBlock) * static_cast<size_t>(n);
  auto* strip = static_cast<double*>(std::malloc(sizeof(double) * strip_size));
  for (int c1 = n - 1; c1 > 0; c1 -= kEstimateBlock) {
    const int c0 = std::max(0, c1 - kEstimateBlock);
    // Columns c0 … c1-1, rows below c0: strip[(k - c0)·n + i] = a[i][k].
    if (strip != nullptr) {
      parallel_for(c0 + 1, n, kMinRowsPerThread * 4, [&](int lo, int hi) {
        for (int i = lo; i < hi; ++i) {
          for (int k = c0; k < std::min(c1, i); ++k)
            strip[static_cast<size_t>(k - c0) * n + i] = a[i][k];
        }
      });
    }
    for (int k = c1 - 1; k >= c0; --k) {
      double t = 0.0;
      if (strip != nullptr) {
        const double* column = strip + static_cast<size_t>(k - c0) * n;
        for (int i = k + 1; i < n; ++i) t = t + column[i] * w[i];
      } else {
        for (int i = k + 1; i < n; ++i) t = t + a[i][k] * w[i];
      }
      w[k] = w[k] + t;
      const int m = p[k];
      const double s = w[k];
      w[k] = w[m];
      w[m] = s;
    }
  }
  std::free(strip);
}

// Forward elimination of Solve for steps [k0, k1): the rows in an exchange
// step by step, then every other later row adds the steps' terms in order,
// four rows interleaved.
void forward_block(const double* const* a, int n, const int* p, double* b, int k0, int k1) {
  int exchanged[2 * kSolveBlock];
  const int n_exchanged = exchange_rows(p, k0, k1, exchanged);
  const int* ex_end = exchanged + n_exchanged;
  // Their multipliers, read row by row first (reading them step by step
  // would touch a different row, and page, at every read).
  double multiplier[2 * kSolveBlock * kSolveBlock];
  const int steps = k1 - k0;
  for (int e = 0; e < n_exchanged; ++e) {
    const double* row = a[exchanged[e]];
    for (int k = k0; k < std::min(k1, exchanged[e]); ++k) multiplier[e * steps + (k - k0)] = row[k];
  }
  for (int k = k0; k < k1; ++k) {
    const int m = p[k];
    const double t = b[m];
    b[m] = b[k];
    b[k] = t;
    for (const int* it = std::upper_bound(static_cast<const int*>(exchanged), ex_end, k);
         it != ex_end; ++it) {
      b[*it] = b[*it] + multiplier[(it - exchanged) * steps + (k - k0)] * t;
    }
  }
  parallel_for(k1, n, kMinForwardRowsPerThread, [&](int lo, int hi) {
    const int* ex = std::lower_bound(static_cast<const int*>(exchanged), ex_end, lo);
    int rows[4];
    int count = 0;
    const auto flush = [&] {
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
      } else {
        for (int q = 0; q < count; ++q) {
          const double* r = a[rows[q]];
          double s = b[rows[q]];
          for (int k = k0; k < k1; ++k) s = s + r[k] * b[k];
          b[rows[q]] = s;
        }
      }
      count = 0;
    };
    for (int i = lo; i < hi; ++i) {
      if (ex != ex_end && *ex == i) {
        ++ex;
        continue;
      }
      rows[count++] = i;
      if (count == 4) flush();
    }
    flush();
  });
}

}  // namespace

int Factor(double** a, int n, double* rcond, int* p) {
  static const double zero = 0.0;
  static const double one = 1.0;
  if (n < 1) return kFactorBadOrder;
  *rcond = zero;
  p[n - 1] = 1;

  if (n == 1) {
    if (a[0][0] == zero) return 1;
    *rcond = one;
    return kFactorOk;
  }

  // The estimate's work vector comes straight from the heap, not the checked
  // allocators: running out costs only the estimate. It is taken first so
  // that no later request can make it fail.
  auto* w = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  Workspace ws = make_workspace(n);
  const double anorm = infinity_norm(a, n, ws.row_sums);
  int status = eliminate(a, n, p, ws);
  free_workspace(ws, n);
  if (status == 0 && a[n - 1][n - 1] == zero) status = n;
  if (status != 0 || w == nullptr) {
    std::free(w);
    return status != 0 ? status : kFactorNoWorkMemory;
  }
  solve_transposed_upper(a, n, w);
  apply_multipliers_in_reverse(a, n, p, w);
  double ynorm = 0.0;
  for (int i = 0; i < n; ++i) ynorm = max_d(ynorm, abs_d(w[i]));
  Solve(a, n, p, w);
  double znorm = 0.0;
  for (int i = 0; i < n; ++i) znorm = max_d(znorm, abs_d(w[i]));
  *rcond = (anorm * znorm) / ynorm;
  std::free(w);
  return kFactorOk;
}

void Solve(const double* const* a, int n, const int* p, double* b) {
  if (n == 1) {
    b[0] = b[0] / a[0][0];
    return;
  }
  // Forward elimination with the exchanges; the stored multipliers are
  // negated, so this adds.
  for (int k0 = 0; k0 < n - 1; k0 += kSolveBlock) {
    forward_block(a, n, p, b, k0, std::min(k0 + kSolveBlock, n - 1));
  }
  // Back substitution, one dot product per row in increasing column: a single
  // dependent chain, the floor of every solve.
  // The row above is the next to be read; prefetching it while this row is
  // summed keeps the stream from memory going across the row boundary.
  for (int i = n - 1; i >= 0; --i) {
    const double* row = a[i];
    const double* next = i > 0 ? a[i - 1] : row;
    double s = b[i];
    int j = i + 1;
    for (; j + 8 <= n; j += 8) {
      __builtin_prefetch(next + j - 1, 0, 3);
      for (int q = j; q < j + 8; ++q) s = s - row[q] * b[q];
    }
    for (; j < n; ++j) s = s - row[j] * b[j];
    b[i] = s / row[i];
  }
}
int Cond(const double* const* a, int n, double* rcond) {
  if (n < 1) return kFactorBadOrder;
  int* p = new int[n];
  auto** copy = new double*[n];
  for (int i = 0; i < n; ++i) copy[i] = new double[n];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) copy[i][j] = a[i][j];
  }
  const int status = Factor(copy, n, rcond, p);
  delete[] p;
  for (int i = 0; i < n; ++i) delete[] copy[i];
  delete[] copy;
  return status;
}

int SolveLU(const double* const* a, int n, double* x, const double* b, double* rcond) {
  int* p = make_ivector_lf(n, ALLOC_HERE);
  double** copy = make_dmatrix_lf(n, n, ALLOC_HERE);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) copy[i][j] = a[i][j];
  }
  const int status = Factor(copy, n, rcond, p);
  if (status == kFactorOk) {
    for (int i = 0; i < n; ++i) x[i] = b[i];
    Solve(copy, n, p, x);
  }
  free_ivector_lf(p);
  free_dmatrix_lf(copy, n);
  return status;
}
