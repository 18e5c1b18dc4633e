// The LAPACK wrapper on matrices whose eigenvalues are known exactly.
#include "libs/eigen/dense_eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

namespace {

struct EigenCase {
  const char* name;
  int m;
  // Element (i, j) sits at a[i + j * m]: in UpperTriangular, index 3 holds 4.0, row 0 of column 1.
  std::vector<double> a;  // column-major
  // Listed in by_parts order, since the test pairs them by position with the sorted results;
  // RotationBlock therefore has 0.5 - 2i before 0.5 + 2i.
  std::vector<std::complex<double>> eigenvalues;
};

// std::complex has no operator<, so std::sort needs this order: real part first, imaginary part to
// separate a conjugate pair.
bool by_parts(const std::complex<double>& x, const std::complex<double>& y) {
  return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
}

TEST(DenseEigen, KnownMatrices) {
  const EigenCase cases[] = {
      {"RotationBlock", 2, {0.5, 2.0, -2.0, 0.5}, {{0.5, -2.0}, {0.5, 2.0}}},
      {"UpperTriangular", 3, {1.0, 0.0, 0.0, 4.0, -2.0, 0.0, 5.0, 6.0, 3.0}, {{-2, 0}, {1, 0}, {3, 0}}},
      // x³ - 6x² + 11x - 6 = (x - 1)(x - 2)(x - 3).
      {"Companion", 3, {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 6.0, -11.0, 6.0}, {{1, 0}, {2, 0}, {3, 0}}},
  };
  for (const EigenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a = c.a;
    std::vector<double> re(c.m), im(c.m);
    ASSERT_EQ(adv::dense_eigenvalues(a.data(), c.m, re.data(), im.data(), nullptr), 0);
    std::vector<std::complex<double>> found;
    for (int k = 0; k < c.m; ++k) found.emplace_back(re[k], im[k]);
    std::sort(found.begin(), found.end(), by_parts);
    // The results are rounded, so each is held to a distance in the complex plane.
    for (int k = 0; k < c.m; ++k) EXPECT_LT(std::abs(found[k] - c.eigenvalues[k]), 1e-12) << k;
  }
}

}  // namespace
