// Dense linear systems A·x = b of order n in double precision: LU
// factorization with partial pivoting and an infinity-norm condition estimate
// (`Factor`), the pivoted forward and back substitution (`Solve`), and two
// wrappers that work on a private copy (`Cond`, `SolveLU`).
//
// Matrices are row-pointer arrays of n rows of n doubles, indexed [row][col].
// `Factor` changes elements only, never row pointers, and prints nothing.
//
// `Factor` and `Solve` are blocked, vectorised and spread over the worker pool
// (libs/parallel/parallel.h), but every element receives exactly the operations of
// the plain algorithms described below, in the same order: the results are
// bit for bit the same for every thread count and processor.
#pragma once

#include <cstdint>

// Status values of `Factor` (a positive status k is the 1-based column in
// which no nonzero pivot was found).
constexpr int kFactorOk = 0;
constexpr int kFactorBadOrder = -1;
constexpr int kFactorNoWorkMemory = -2;

// |x|: x when x >= 0.0, else -x. -0.0 comes back unchanged; a NaN comes back
// with its sign bit flipped.
inline double abs_d(double x) { return x >= 0.0 ? x : -x; }

// a when a >= b, else b: a tie gives a, and a NaN on either side gives b.
inline double max_d(double a, double b) { return a >= b ? a : b; }

// Factor: in-place LU factorization of a with row interchanges.
//
//  a     (in/out) n × n. On exit with status 0 or -2 (n >= 2): U on and above
//        the diagonal, every U[i][i] nonzero; below it, a[i][k] holds the
//        NEGATED multiplier of step k for the row at position i then
//        (+0.0 is stored as -0.0). An interchange at step k exchanges only
//        columns k … n-1, so stored multipliers never move. For n = 1, a is
//        not changed.
//  n     (in) order.
//  rcond (out) condition estimate: (anorm·znorm)/ynorm, a lower bound for
//        ||A||inf·||A^-1||inf from one step of inverse iteration (A^T y = -e
//        with e of ±1 chosen for growth, then A z = y); not bounded below.
//        1.0 for n = 1 with a nonzero element; 0.0 on every failure past the
//        order check.
//  p     (out) n ints: p[k], k < n-1, the row exchanged with row k at step k
//        (k <= p[k] <= n-1); p[n-1] the sign of the permutation, ±1.
//
//  Status (result):
//   0     success.
//   -1    n < 1; nothing is written.
//   k > 0 an exactly zero pivot in column k-1 (1 <= k <= n-1), or a zero
//         a[n-1][n-1] after the elimination (k = n; for n = 1, a zero
//         element): a is singular in working precision and must not be passed
//         to `Solve`. The matrix holds the steps completed before; p[k-1] …
//         p[n-2] are not written for k < n.
//   -2    the n-double work vector of the estimate could not be taken from
//         the heap: the factorization is complete and usable, rcond is 0.0.
//
// Workspace, for n >= 2, all given back before returning:
//   - the estimate's vector, n doubles, from malloc (taken first; without it
//     the status is -2);
//   - the elimination's buffers, about 257·n + 212 992 doubles (a panel of
//     128 columns, its packed pivot rows, the row sums, the multipliers of
//     the rows in an exchange, and the look-ahead panel's own multipliers
//     and packed rows) and adv::thread_count() ints, from the checked
//     allocators: memory that cannot be had ends the program with their
//     two-line diagnostic and status 1;
//   - a strip of 64·n doubles for the estimate's second sweep, from malloc,
//     optional (without it the sweep reads the matrix directly, same bits).
// That is about 322·n + 212 992 doubles in all (8.2 MB at n = 2506);
// factor_workspace_bytes gives the exact figure.
//
// Zero tests are ordered equalities with 0.0 (-0.0 is zero, NaN is not).
// Nothing else is checked. Calls on distinct matrices are independent.
[[nodiscard]] int Factor(double** a, int n, double* rcond, int* p);

// factor_workspace_bytes: the most heap memory one call of `Factor` on a
// matrix of order n holds at once, in bytes asked for (the allocator's own
// overhead per block not counted): the estimate's vector and the
// elimination's buffers, n + 7 blocks (the estimate's strip is taken when
// those are given back, and is smaller). threads: the pool's thread count
// at the call (adv::thread_count()); Factor uses at most one per 175 rows. 0 for
// n < 2, where Factor takes nothing.
[[nodiscard]] std::uint64_t factor_workspace_bytes(int n, int threads);

// Solve: overwrites b (n entries, the right-hand side) with the solution of
// A·x = b, using a and p exactly as `Factor` left them after status 0 or -2;
// a and p are only read (p[n-1] never). Allocates nothing and checks nothing:
// n < 1 or the factors of a failed `Factor` are outside its contract.
void Solve(const double* const* a, int n, const int* p, double* b);

// Cond: the condition estimate of a (n × n, only read), by `Factor` on a copy
// obtained with array new and given back before returning. Returns the status
// of `Factor`: -1 for n < 1, with nothing allocated and rcond not written.
// A failed array new throws std::bad_alloc (the program itself never calls
// Cond); Factor's own workspace is obtained as described there.
[[nodiscard]] int Cond(const double* const* a, int n, double* rcond);

// SolveLU: solves A·x = b on a private copy of a, leaving a and b untouched.
// x (n entries) is written only when the status is 0; x may be the same array
// as b. The copy and its pivot vector come from the checked allocators, so a
// negative n or memory that cannot be obtained ends the program with their
// diagnostic. Returns the status of `Factor`; rcond as `Factor` leaves it.
[[nodiscard]] int SolveLU(const double* const* a, int n, double* x, const double* b, double* rcond);
