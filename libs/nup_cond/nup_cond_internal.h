// The pieces of the dense solver shared by its source files: the thresholds below which a phase runs on the calling thread, the
// elimination's work buffers, and the stages of Factor and Solve. Every stage
// gives each element exactly the operations of the plain algorithm described
// in nup_cond.h, in the same order, for any thread count.
#pragma once

#include "libs/kernels/kernel_shapes.h"

namespace adv {

// --- when a phase is worth threads (kMinWorkPerThread, min_share: -----------
// kernel_shapes.h) ----------------------------------------------------------
// A row of a column-by-column panel step costs about a cache line of the
// panel copy, whatever the few columns it updates.
constexpr long kLeafRowWork = 128;
// An element that the estimate's reverse sweep copies into its strip costs
// about this many operations: the strip's rows are read from memory (the
// factors do not fit in cache) and its columns written far apart.
constexpr long kStripElementWork = 16;

// The rows of a matrix with columns counted from `base`: element (i, j) is
// row[i][j - base]. The elimination works either on the matrix itself
// (base 0) or on a copy of one panel's columns (base = the panel's first
// column), which the pivot search and the narrow updates of the panel read
// far faster than rows of the whole width.
struct RowView {
  double** row;
  int base;
  double& operator()(int i, int j) const { return row[i][j - base]; }
  // Row i from column j on.
  double* from(int i, int j) const { return row[i] + (j - base); }
};

// The elimination's work buffers, obtained once per call from the checked
// allocators (running out ends the program with their diagnostic).
struct FactorWorkspace {
  double* row_sums;         // n: the norm's row sums
  double** panel;           // n rows of kPanelSteps: one panel's columns
  double* packed;           // kPanelSteps · (n rounded up to kPackWidth): packed pivot rows
  double* stored;           // three blocks of 2·kPanelSteps² multipliers
  double* step_multiplier;  //   for the rows in an exchange
  double* multiplier;
  int* chunk_best;          // chunk_room: the pivot search's result per chunk
  int chunk_room;           // thread_count() when the workspace was made: the
                            // most chunks a pivot search takes, whatever the
                            // count is later
  double* ahead;            // 3·kExchangeBlock + kPanelSteps²: the look-ahead's buffers
  bool one_thread;          // every stage runs on the calling thread
};
constexpr int kExchangeBlock = 2 * kPanelSteps * kPanelSteps;
// Factor uses a thread per this many rows at most (order 906 five threads,
// 2506 all fourteen): below that its phases are too short for more threads
// to shorten the run, and each costs CPU time in cache misses and spinning.
constexpr int kOrderPerFactorThread = 175;
[[nodiscard]] FactorWorkspace make_factor_workspace(int n);
void free_factor_workspace(FactorWorkspace& ws, int n);
// The buffers for factoring the next panel on one thread while the others
// update the columns to its right: ws's panel copy, the rest of its own.
[[nodiscard]] FactorWorkspace look_ahead_factor_workspace(const FactorWorkspace& ws);

// Rows that take part in an exchange of steps [k0, k1): the steps' own rows
// and their partners, sorted and distinct. Fills rows[] (room for 2·(k1-k0))
// and returns their number.
int exchange_rows(const int* p, int k0, int k1, int* rows);

// Largest absolute row sum, as the plain loop finds it; sums has room for n.
double infinity_norm(const double* const* a, int n, double* sums);

// The estimate's first sweep (U^T w = -e) as far as the elimination has
// taken it: rows [0, rows_done) of U have given their terms to w, which
// holds n entries (set to 0 by the caller before the elimination starts).
struct UpperSweep {
  double* w;
  int rows_done;
};

// Gaussian elimination with partial pivoting, steps 0 … n-2. Returns k+1 at
// an exactly zero pivot in column k, with the matrix as the steps before left
// it, else 0. With a sweep (not null), one thread of each overlapped phase
// also takes the rows of U that are final by then through the estimate's
// first sweep (sweep->rows_done grows; w is of no use after a nonzero status).
int eliminate(double** a, int n, int* p, const FactorWorkspace& ws, UpperSweep* sweep);

// The estimate's two sweeps on the factors: U^T w = -e, then the multipliers
// and exchanges in reverse, leaving y with A^T y = -e in w.
// sweep_upper_rows: rows [from, to) of U, on the calling thread, after rows
// [0, from); solve_transposed_upper: rows [from, n), the columns beyond each
// block in parallel (from = 0: w is set to 0 first). Every column's sum takes
// its rows' terms in increasing row order, whichever call adds them.
void sweep_upper_rows(const double* const* a, int n, int from, int to, double* w);
void solve_transposed_upper(const double* const* a, int n, double* w, int from = 0);
void apply_multipliers_in_reverse(const double* const* a, int n, const int* p, double* w);

// Solve's two halves for n >= 2: the forward elimination with the exchanges,
// then the back substitution (one dependent chain in a fixed order).
void forward_elimination(const double* const* a, int n, const int* p, double* b);
// For tests: less room for the forward elimination's pending rows (a value
// out of 1 … kMaxPendingRows restores the full room), so that small cases
// reach its blocked continuation.
void limit_pending_rows_for_tests(int capacity);
void back_substitution(const double* const* a, int n, double* b);

// --- the forward elimination's prefixes on helper threads ------------------
// Until an exchange first touches position x (at step lim[x], or its own step
// x), its value is the right-hand side's b[x] plus the terms a[x][k]·b[k],
// k = 0 … lim[x]-1 in order: a chain of its own, which needs only positions
// already final. Helper threads add such prefixes, a block of steps at a
// time, to the rows of later blocks while the calling thread eliminates.
constexpr int kPrefixBlock = 64;      // positions per block of the helpers' wavefront
constexpr int kMinHelpedOrder = 1024;  // below this the calling thread does it all
constexpr int kMaxHelpedOrder = 1 << 15;  // bound on the stack the helpers' state takes

// s[q] += Σ_{k0 <= k < k1} row[q][k]·b[k], k increasing, for q < R: R chains
// of their own, interleaved to hide the latency of the adds.
template <int R>
inline void add_chains(const double* const* row, double* s, int k0, int k1, const double* b) {
  for (int k = k0; k < k1; ++k) {
    const double bk = b[k];
    for (int q = 0; q < R; ++q) s[q] = s[q] + row[q][k] * bk;
  }
}

// The helpers' state for one forward elimination (defined with them).
struct Prefixes;

// Runs eliminate(prefixes, context) on the calling thread and returns its
// result, with the other threads adding prefixes meanwhile; prefixes is null
// (and nothing runs beside it) for one thread, an order outside
// [kMinHelpedOrder, kMaxHelpedOrder], or a pool without workers. eliminate
// must take every position it reads or changes before its own step
// (take_prefix) and publish each block of positions once final.
using PrefixedElimination = int (*)(Prefixes* prefixes, void* context);
int with_prefix_helpers(const double* const* a, int n, const int* p, double* b,
                        PrefixedElimination eliminate, void* context);
// Position x, which no exchange has touched yet, for the calling thread
// alone: leaves in b[x] its value with the terms of steps [0, level) and
// returns level (0 when prefixes is null). Call it once per position.
int take_prefix(Prefixes* prefixes, int x, double* b);
// Positions [0, blocks·kPrefixBlock) are final; the helpers may read them.
void publish_final(Prefixes* prefixes, int blocks);
// For tests: helpers at every order (the thread count permitting).
void help_every_order_for_tests(bool on);
// For tests: while on, a helper that adds a piece while an odd number of
// pieces have been added writes each row's new sum and then holds it,
// uncommitted, until the calling thread has taken the row, as a helper that
// has lost its processor would: the calling thread's take-over and the
// helper's failed commit run on purpose, beside rows that the other pieces
// leave partly added.
void stall_prefix_helpers_for_tests(bool on);
// For tests: how many pieces the helpers could not commit because the
// calling thread had taken the row, since the program started.
[[nodiscard]] long failed_prefix_commits_for_tests();

}  // namespace adv
