#include "advection/assembly.h"

#include <gtest/gtest.h>

#include <string>

#include "advection/flows.h"
#include "ad_exp_tps/pulse.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/reference_assembly.h"
#include "tests/test_support.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

using namespace adv;

namespace {

void zero(DMatrix& m) {
  for (int i = 0; i < m.rows; ++i) {
    for (int j = 0; j < m.cols; ++j) m[i][j] = 0.0;
  }
}

int count_mismatches(DMatrix& a, DMatrix& b) {
  int mismatches = 0;
  for (int i = 0; i < a.rows; ++i) {
    for (int j = 0; j < a.cols; ++j) mismatches += bits_of(a[i][j]) != bits_of(b[i][j]);
  }
  return mismatches;
}

// Every basis --kernel offers; the multiquadric with a shape below and
// above the node spacing.
Basis with_shape(const char* name, double shape) {
  Basis basis = *find_basis(name);
  basis.shape = shape;
  return basis;
}
const Basis kBases[] = {
    kTps4Basis,           with_shape("tps6", 0.0), with_shape("tps8", 0.0),
    with_shape("mq", 0.2), with_shape("mq", 1.5),
};

// Pairwise, tiled and threaded assembly gives the entries of evaluating every
// (i, j) on its own, bit for bit (the diagonal's +0.0 included), for every
// kernel, with the tiles split over the threads at every order (n = 9: 3
// tiles of 64 × 64 node pairs; n = 20: 28).
TEST(Assembly, PairwiseAssemblyMatchesStraightforwardAssembly) {
  TestSwitches switches(1);
  for (int threads : {1, 3, 8}) {
    switches.threads(threads).split_every_loop(true);
    for (int n : {3, 4, 9, 13, 20}) {
      for (const Basis& basis : kBases) {
        SCOPED_TRACE("n = " + std::to_string(n) + ", threads " + std::to_string(threads) +
                     ", kernel " + basis.name + ", shape " + std::to_string(basis.shape));
        MeshOwner owner(n);
        const int N = owner.mesh.n_total;
        const int size = N + kPolynomialTerms;
        DMatrix A(size, size);
        DMatrix A_ref(size, size);
        DVector f(size);
        DVector f_ref(size);
        zero(A);
        zero(A_ref);
        fill(f.data, size, 0.0);
        fill(f_ref.data, size, 0.0);
        fill_collocation_system(owner.mesh, A.data, f.data, basis);
        reference_fill_collocation_system(owner.mesh, A_ref.data, f_ref.data, basis);
        EXPECT_EQ(count_mismatches(A, A_ref), 0);
        for (int i = 0; i < size; ++i) EXPECT_EQ(bits_of(f[i]), bits_of(f_ref[i]));

        for (double stept : {0.001, 0.37}) {
          DMatrix E(N, size);
          DMatrix E_ref(N, size);
          fill_evolution_matrix(owner.mesh, stept, E.data, basis);
          reference_fill_evolution_matrix(owner.mesh, stept, E_ref.data, basis);
          EXPECT_EQ(count_mismatches(E, E_ref), 0) << stept;
        }

        DMatrix D(N, size);
        DMatrix D_ref(N, size);
        fill_derivative_matrix(owner.mesh, D.data, basis);
        reference_fill_derivative_matrix(owner.mesh, D_ref.data, basis);
        EXPECT_EQ(count_mismatches(D, D_ref), 0);
        // The evolution matrix's kernel block is the value minus stept times
        // this one, entry by entry, as it is formed.
        DMatrix E(N, size);
        fill_evolution_matrix(owner.mesh, 0.01, E.data, basis);
        int formed_apart = 0;
        for (int i = 0; i < N; ++i) {
          for (int j = 0; j < N; ++j)
            formed_apart += bits_of(E[i][j]) != bits_of(A[i][j] - 0.01 * D[i][j]);
        }
        EXPECT_EQ(formed_apart, 0);
      }
    }
  }
}

// Entries that differ in their bits, a zero of either sign counted as one
// value: with a velocity, an entry a_j·φ_x + b_j·φ_y of a pair whose
// velocity component and kernel derivative vanish together (a node on the
// rotation's axis, a pair on one grid line) is a zero whose sign depends on
// which node of the pair the kernel was evaluated from.
int count_mismatches_but_zero_signs(DMatrix& a, DMatrix& b) {
  int mismatches = 0;
  for (int i = 0; i < a.rows; ++i) {
    for (int j = 0; j < a.cols; ++j)
      mismatches += bits_of(a[i][j]) != bits_of(b[i][j]) && !(a[i][j] == 0.0 && b[i][j] == 0.0);
  }
  return mismatches;
}

// With a velocity at every node (the rotation's, of both signs, and the
// swirl's), the threaded assembly gives the straightforward entries bit for
// bit, up to the sign of a zero; velocity (1, 1) given node by node gives the
// matrices of no velocity, bit for bit.
TEST(Assembly, WithAVelocityMatchesStraightforwardAssembly) {
  TestSwitches switches(1);
  for (int threads : {1, 3, 8}) {
    switches.threads(threads).split_every_loop(true);
    for (int n : {3, 9, 20}) {
      for (const Flow* flow : {&kRotationFlow, &kSwirlFlow, &kDiagonalFlow}) {
        for (const Basis& basis : kBases) {
          SCOPED_TRACE("n = " + std::to_string(n) + ", threads " + std::to_string(threads) +
                       ", flow " + flow->name + ", kernel " + basis.name);
          MeshOwner owner(n);
          const int N = owner.mesh.n_total;
          const int size = N + kPolynomialTerms;
          Problem problem{};
          problem.flow = flow;
          DVector a(N);
          DVector b(N);
          for (int k = 0; k < N; ++k)
            velocity_at(problem, owner.mesh.x[k], owner.mesh.y[k], 0.0, &a[k], &b[k]);
          const NodeVelocity velocity{a.data, b.data};

          DMatrix E(N, size);
          DMatrix E_ref(N, size);
          fill_evolution_matrix(owner.mesh, 0.01, E.data, basis, velocity);
          reference_fill_evolution_matrix(owner.mesh, 0.01, E_ref.data, basis, a.data, b.data);
          EXPECT_EQ(count_mismatches(E, E_ref), 0);
          DMatrix D(N, size);
          DMatrix D_ref(N, size);
          fill_derivative_matrix(owner.mesh, D.data, basis, velocity);
          reference_fill_derivative_matrix(owner.mesh, D_ref.data, basis, a.data, b.data);
          EXPECT_EQ(count_mismatches_but_zero_signs(D, D_ref), 0);
          if (flow != &kDiagonalFlow) continue;
          fill_evolution_matrix(owner.mesh, 0.01, E_ref.data, basis);
          fill_derivative_matrix(owner.mesh, D_ref.data, basis);
          EXPECT_EQ(count_mismatches(E, E_ref), 0);
          EXPECT_EQ(count_mismatches(D, D_ref), 0);
        }
      }
    }
  }
}

}  // namespace
