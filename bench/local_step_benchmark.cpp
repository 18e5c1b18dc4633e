// The local method's step against its byte floor: for each n, the sparse
// product and the RK4 step on the diagonal pulse's operator (stencil 29,
// degree 4, r³), best of several, with the bytes each must move at the
// least. Usage: local_step_benchmark [n ...] (default 300 1000).
// bench/local_step_floor.sh divides the bytes by the read bandwidth measured
// beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "advection/local_run.h"
#include "ad_exp_tps/pulse.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"

using namespace adv;

namespace {

template <typename Body>
double best_seconds(int repeats, Body&& body) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (sizes.empty()) sizes = {300, 1000};
  std::printf("# threads %d\n", thread_count());
  std::printf("#     n        N   product_ms  product_bytes    step_ms     step_bytes  setup_s\n");
  for (int n : sizes) {
    Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
    LocalMethod method;
    method.settings.stencil = 29;
    const auto start = std::chrono::steady_clock::now();
    build_local_method(method, mesh);
    const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int N = mesh.n_total;
    std::vector<double> u(N), out(N);
    for (int i = 0; i < N; ++i) u[i] = u_t(mesh.x[i], mesh.y[i], 0.0);
    const double product = best_seconds(20, [&] {
      sparse_product(method.op, method.op.values.data(), u.data(), out.data());
    });
    Run run{};
    run.mesh = mesh;
    run.local = &method;
    std::vector<double> stage(N), slope(N), slope_sum(N);
    const double step = best_seconds(10, [&] {
      local_rk4_step(run, stage.data(), slope.data(), slope_sum.data(), 0.0, 0.2 / n, false,
                     u.data());
    });
    const double product_bytes = static_cast<double>(sparse_product_bytes(method.op));
    // Four products; the stage updates read and write 184 bytes a node (the
    // first slope copied, three stages and sums, the final update).
    const double step_bytes = 4.0 * product_bytes + 184.0 * N;
    std::printf("%7d %8d %12.3f %14.0f %10.3f %14.0f %8.3f\n", n, N, 1e3 * product, product_bytes,
                1e3 * step, step_bytes, setup);
    free_dvector_lf(mesh.x);
    free_dvector_lf(mesh.y);
    free_ivector_lf(mesh.boundary);
  }
  return 0;
}
