// A faster solve with the factors of `Factor`, for long runs: the same
// forward and back substitution, summed in another order, so its results
// agree with `Solve` to rounding but not bit for bit.
//
// The substitutions work on row blocks of kFastBlock rows, without barriers:
// the threads of the pool add to each block's rows the products with the
// blocks of unknowns already final, as they become final, reading each row
// contiguously across all of them at once; a block whose rows hold every
// earlier block solves its diagonal triangle and becomes final itself. Each
// row's sum has one fixed order (below), whichever thread adds which part,
// so the results are the same for every thread count and processor.
//
// Order of one row i of the block [r0, r1):
//  forward   y[i] = b'[i] + S, where b' is b with every exchange applied,
//            S the kLanes partial sums of a[i][c]·y[c], c in [0, r0) in
//            increasing column groups, combined by combine_lanes (nothing is
//            added for r0 = 0); then + a[i][k]·y[k] for k = r0 … i-1 in turn.
//  back      x[i] = (y[i] - S - a[i][j]·x[j] for j = i+1 … r1-1 in turn)
//            / a[i][i], S the partial sums of a[i][c]·x[c], c in [r1, n) in
//            column groups from the right end down, combined the same way.
// Forward blocks start at row 0, back blocks end at row n, so only the first
// or last block of each sweep is short.
#pragma once

namespace adv {

constexpr int kFastBlock = 32;

// prepare_fast_solve: rearranges the factors of a (n × n, as `Factor` left
// them after status 0 or -2, with its interchanges p) in place so that the
// multipliers below the diagonal form the unit lower triangle of the rows in
// their final order: for j = 1 … n-2 it exchanges a[j][0 … j-1] with
// a[p[j]][0 … j-1]. Afterwards a may be used by FastSolve only, not by
// `Solve`. Also obtains the solve's per-block state and partial sums for
// order n, about 2 KB per block, for the calling thread (kept until it
// ends; each thread has its own, so runs on two threads never share them);
// memory that cannot be obtained ends the program as the checked allocators
// do.
void prepare_fast_solve(double** a, int n, const int* p);

// FastSolve: overwrites b (n entries) with the solution of A·x = b, from a
// and p as prepare_fast_solve left them. Allocates nothing when the calling
// thread prepared this n (or a larger one) since it started (else it
// obtains its state as prepare_fast_solve does), checks nothing; one call at
// a time on each thread.
void FastSolve(const double* const* a, int n, const int* p, double* b);

}  // namespace adv
