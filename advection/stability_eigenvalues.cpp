#include "advection/stability_eigenvalues.h"

#include <cmath>
#include <complex>

#include "advection/inflow.h"
#include "advection/local_probe.h"
#include "advection/probed_schemes.h"
#include "libs/eigen/dense_eigen.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

OperatorSpectrum operator_spectrum(Run& run) {
  const Mesh& mesh = run.mesh;
  OperatorSpectrum s{};
  if (mesh.n_interior == 0) return s;
  // The local method (run.local): its sparse operator's columns; else the
  // derivative matrix's.
  if (run.local == nullptr) build_derivative_matrix(run);
  // The rows the steps evolve (with --boundary inflow every node; the inflow
  // ones are 0 and give zero eigenvalues). Column j of L: the slope of the
  // unit value at node j.
  const int m = evolved_rows(run);
  double* l = make_dvector_lf(m * m, ALLOC_HERE);
  double* column = make_dvector_lf(mesh.n_total, ALLOC_HERE);
  double* scratch = run.local != nullptr ? make_dvector_lf(mesh.n_total, ALLOC_HERE) : nullptr;
  for (int j = 0; j < m; ++j) {
    fill(column, mesh.n_total, 0.0);
    column[j] = 1.0;
    if (run.local != nullptr) {
      local_operator_step(run, column, scratch);
    } else {
      operator_step(&run, column);
    }
    copy(column, m, l + static_cast<long>(j) * m);
  }
  free_dvector_lf(column);
  free_dvector_lf(scratch);
  s.count = m;
  s.re = make_dvector_lf(m, ALLOC_HERE);
  s.im = make_dvector_lf(m, ALLOC_HERE);
  s.info = dense_eigenvalues(l, m, s.re, s.im, nullptr);
  free_dvector_lf(l);
  if (s.info != 0) return s;
  s.largest_real = -INFINITY;
  for (int k = 0; k < m; ++k) {
    s.largest_real = std::fmax(s.largest_real, s.re[k]);
    s.radius = std::fmax(s.radius, std::hypot(s.re[k], s.im[k]));
  }
  s.rounding_level = kRealPartRounding * s.radius;
  for (int k = 0; k < m; ++k) {
    if (s.re[k] > 0.0) ++s.positive_real;
    if (s.re[k] > s.rounding_level) ++s.above_rounding;
  }
  return s;
}

void free_operator_spectrum(OperatorSpectrum& spectrum) {
  free_dvector_lf(spectrum.re);
  free_dvector_lf(spectrum.im);
  spectrum = OperatorSpectrum{};
}

double euler_factor(double re, double im) { return std::hypot(1.0 + re, im); }

double rk4_factor(double re, double im) {
  // Horner's form of the quartic Taylor polynomial.
  const std::complex<double> z(re, im);
  const std::complex<double> r = 1.0 + z * (1.0 + z * (0.5 + z * (1.0 / 6.0 + z / 24.0)));
  return std::abs(r);
}

double growth_from_spectrum(const OperatorSpectrum& spectrum, double stept,
                            AmplificationFactor factor) {
  double g = 0.0;
  for (int k = 0; k < spectrum.count; ++k)
    g = std::fmax(g, factor(stept * spectrum.re[k], stept * spectrum.im[k]));
  return g;
}

}  // namespace adv
