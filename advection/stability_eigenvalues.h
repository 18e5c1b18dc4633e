// The spectrum of the semi-discrete operator L (the slope of the method of
// lines on the interior nodal values, boundary values 0), formed densely and
// handed to LAPACK (libs/eigen): its eigenvalues, the largest real part, and
// the exact growth per step of a scheme, max |R(stept·λ)| over them.
#pragma once

#include "advection/run.h"

namespace adv {

// Meshes up to this side are formed and solved densely: at n = 50 the
// interior is 2304 × 2304 (42 MB) and forming it plus dgeev take a few
// seconds; the cost grows as n⁶.
constexpr int kLargestDenseSide = 50;

struct OperatorSpectrum {
  int count = 0;          // eigenvalues held: the evolved rows, 0 if none
  double* re = nullptr;   // count entries, from the checked allocators
  double* im = nullptr;
  double largest_real = 0.0;  // max re
  double radius = 0.0;        // max |λ|: the largest frequency omega
  int positive_real = 0;      // eigenvalues with re > 0
  int above_rounding = 0;     // eigenvalues with re > rounding_level
  double rounding_level = 0.0;  // kRealPartRounding · radius
  int info = 0;                 // dgeev's status; the values are valid for 0 only
};

// Real parts below this fraction of the radius are rounding of L's
// eigenvalues: the operator of the pure advection has them on the
// imaginary axis or left of it.
constexpr double kRealPartRounding = 1e-9;

// Forms L for run (its factors prepared, run.step_matrix and run.scratch
// obtained, as setup_probe_run leaves them; run.step_matrix is refilled with
// the derivative matrix) column by column with operator_step, and computes
// its eigenvalues. The caller frees the result with free_operator_spectrum.
[[nodiscard]] OperatorSpectrum operator_spectrum(Run& run);

void free_operator_spectrum(OperatorSpectrum& spectrum);

// The amplification factor of a scheme at z = stept·λ, |R(z)|.
using AmplificationFactor = double (*)(double re, double im);
[[nodiscard]] double euler_factor(double re, double im);  // |1 + z|
[[nodiscard]] double rk4_factor(double re, double im);    // |1 + z + z²/2 + z³/6 + z⁴/24|

// max over the spectrum of factor(stept·λ): the growth per step g of the
// scheme on the perturbations (the spectral radius of its homogeneous step).
[[nodiscard]] double growth_from_spectrum(const OperatorSpectrum& spectrum, double stept,
                                          AmplificationFactor factor);

}  // namespace adv
