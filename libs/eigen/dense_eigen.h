// Eigenvalues (and, on request, right eigenvectors) of a dense general real
// matrix, by the system LAPACK's dgeev: Hessenberg reduction and the shifted
// QR algorithm, in double precision. The one unit of the library that calls
// LAPACK, loaded when first needed (kLapackLibrary); nothing else in the
// program depends on it.
//
// Cost and size: dgeev takes about 10·m³ operations and 2·m² doubles (4·m²
// with vectors); at m = 2304 (the interior of a 50 × 50 mesh) it runs in a
// few seconds on the development machine. The results agree with the exact
// eigenvalues to about ε·‖a‖ times each eigenvalue's condition; they are not
// bit for bit the same over thread counts of the LAPACK build.
#pragma once

namespace adv {

// The shared library dgeev is taken from: the system's LAPACK (Debian's
// liblapack3, which liblapack-dev installs).
constexpr const char* kLapackLibrary = "liblapack.so.3";

// dense_eigenvalues's status when that library or its dgeev is missing.
constexpr int kNoLapack = -1000;

// Whether dgeev could be loaded (it is loaded on this first call).
[[nodiscard]] bool lapack_available();

// a:   in, m × m, column-major (entry (i, j) at a[i + j·m]); destroyed.
// m:   in, the order, m >= 1.
// re, im: out, m entries each: the eigenvalues re[k] + i·im[k]; complex
//      conjugate pairs are consecutive, the one with im > 0 first.
// vectors: out, m × m column-major, or null for none. For a real eigenvalue
//      k its column k is the eigenvector; for a pair k, k+1 the columns k
//      and k+1 are the real and imaginary parts of the eigenvector of the
//      first. Each vector has 2-norm 1 and largest component real.
// Returns dgeev's INFO: 0 on success; i > 0 when the QR algorithm failed to
// compute all eigenvalues (re, im hold those of i … m-1, 0-based); -1 when
// the workspace is beyond an int; kNoLapack when LAPACK is not there.
// Nothing is checked about a.
[[nodiscard]] int dense_eigenvalues(double* a, int m, double* re, double* im, double* vectors);

}  // namespace adv
