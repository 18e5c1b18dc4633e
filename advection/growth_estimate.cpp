#include "advection/growth_estimate.h"

#include <cassert>
#include <cmath>

#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// splitmix64: a seeded, platform-independent sequence.
unsigned long long next_random(unsigned long long* state) {
  unsigned long long z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Uniform in [-1, 1).
double random_signed(unsigned long long* state) {
  return static_cast<double>(next_random(state) >> 11) * 0x1.0p-52 - 1.0;
}

// The 2-norm; where the plain sum of squares overflows or underflows, the
// same on v scaled by its largest entry (+inf or NaN when v is not finite).
double norm2(const double* v, int n) {
  const double plain = std::sqrt(dot(v, v, n));
  if (std::isfinite(plain) && plain > 1e-150) return plain;
  double largest = 0.0;
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(v[k])) return std::fabs(v[k]);
    largest = std::fmax(largest, std::fabs(v[k]));
  }
  if (largest == 0.0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += (v[k] / largest) * (v[k] / largest);
  return largest * std::sqrt(sum);
}

void scale(double* v, int n, double factor) {
  for (int k = 0; k < n; ++k) v[k] *= factor;
}

// Spectral radius of the m × m matrix h (rows of at least m entries), as
// ||h^K||^(1/K) with K = 2^40, by repeated squaring rescaled to a largest
// entry of 1 each time. The factor that norm adds to the limit (from the
// eigenvector basis) is taken to the power 1/K and vanishes. m·m doubles of
// work in a and b.
double spectral_radius(const double* const* h, int m, double* a, double* b) {
  for (int i = 0; i < m; ++i) copy(h[i], m, a + i * m);
  double log_radius = 0.0;
  double power = 1.0;
  for (int squaring = 0;; ++squaring) {
    double largest = 0.0;
    for (int k = 0; k < m * m; ++k) largest = std::fmax(largest, std::fabs(a[k]));
    if (largest == 0.0) return 0.0;  // nilpotent
    log_radius += std::log(largest) / power;
    if (squaring == 40) return std::exp(log_radius);
    scale(a, m * m, 1.0 / largest);
    fill(b, m * m, 0.0);
    for (int i = 0; i < m; ++i) {
      for (int k = 0; k < m; ++k) {
        const double aik = a[i * m + k];
        for (int j = 0; j < m; ++j) b[i * m + j] += aik * a[k * m + j];
      }
    }
    double* t = a;
    a = b;
    b = t;
    power *= 2.0;
  }
}
}  // namespace

GrowthEstimate estimate_growth(const HomogeneousStep& step, const GrowthProbeSettings& settings) {
  const int n = step.size;
  const int cap = settings.max_steps;
  assert(cap >= 2 && n >= 1);
  double** basis = make_dmatrix_lf(cap, n, ALLOC_HERE);
  double** hessenberg = make_dmatrix_lf(cap, cap, ALLOC_HERE);
  double* work_a = make_dvector_lf(cap * cap, ALLOC_HERE);
  double* work_b = make_dvector_lf(cap * cap, ALLOC_HERE);
  for (int i = 0; i < cap; ++i) fill(hessenberg[i], cap, 0.0);

  // Start: one step of a seeded random vector, so the start already lies
  // where the step maps (its boundary rows zero).
  unsigned long long random_state = settings.seed;
  for (int k = 0; k < n; ++k) basis[0][k] = random_signed(&random_state);
  step.advance(step.context, basis[0]);
  GrowthEstimate e{0.0, INFINITY, 1, false};
  const double start_norm = norm2(basis[0], n);
  if (!std::isfinite(start_norm)) {
    e = GrowthEstimate{INFINITY, 0.0, 1, false, true};
  } else if (start_norm == 0.0) {
    e.spread = 0.0;
    e.converged = true;
  } else {
    scale(basis[0], n, 1.0 / start_norm);
  }

  // Arnoldi: each new iterate orthogonalised (twice, for rounding) against
  // the earlier ones and normalised; the Hessenberg matrix holds the step on
  // their span, its spectral radius estimates g.
  double previous = NAN;
  for (int m = 1; !e.converged && !e.overflowed && m < cap; ++m) {
    double* w = basis[m];
    copy(basis[m - 1], n, w);
    step.advance(step.context, w);
    ++e.steps;
    const double raw_norm = norm2(w, n);
    if (!std::isfinite(raw_norm)) {
      e = GrowthEstimate{INFINITY, 0.0, e.steps, false, true};
      break;
    }
    if (m == 1) {
      double change = 0.0;
      for (int k = 0; k < n; ++k) change += (w[k] - basis[0][k]) * (w[k] - basis[0][k]);
      e.first_change = std::sqrt(change);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (int j = 0; j < m; ++j) {
        const double c = dot(w, basis[j], n);
        hessenberg[j][m - 1] += c;
        for (int k = 0; k < n; ++k) w[k] -= c * basis[j][k];
      }
    }
    const double new_norm = norm2(w, n);
    // An invariant subspace: the Hessenberg matrix holds the step exactly.
    const bool exhausted = !(new_norm > 1e-12 * raw_norm);
    hessenberg[m][m - 1] = new_norm;
    if (!exhausted) scale(w, n, 1.0 / new_norm);
    if (!exhausted && m % kGrowthCheckEvery != 0 && m != cap - 1) continue;
    e.g = spectral_radius(hessenberg, m, work_a, work_b);
    e.spread = exhausted ? 0.0 : std::fabs(e.g - previous);
    previous = e.g;
    const double scale_of_g = std::fmax(std::fabs(e.g - 1.0), 1e-4);
    e.converged =
        exhausted || (m >= settings.min_steps && e.spread <= settings.tolerance * scale_of_g);
  }
  free_dmatrix_lf(basis, cap);
  free_dmatrix_lf(hessenberg, cap);
  free_dvector_lf(work_a);
  free_dvector_lf(work_b);
  return e;
}

}  // namespace adv
