// Factor's workspace: the elimination's buffers, taken once per call, and
// the size query that sums exactly what they and the estimate take.
#include <algorithm>

#include "libs/nup_cond.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"

namespace adv {

namespace {

// The sizes of the elimination's buffers, in elements, shared by
// make_factor_workspace and factor_workspace_bytes.
int packed_doubles(int n) { return kPanelSteps * ((n + kPackWidth - 1) / kPackWidth * kPackWidth); }
constexpr int kStoredDoubles = 3 * kExchangeBlock;
constexpr int kAheadDoubles = 3 * kExchangeBlock + kPanelSteps * kPanelSteps;

}  // namespace

FactorWorkspace make_factor_workspace(int n) {
  FactorWorkspace ws{};
  ws.row_sums = make_dvector_lf(n, ALLOC_HERE);
  ws.panel = make_dmatrix_lf(n, kPanelSteps, ALLOC_HERE);
  ws.packed = make_dvector_lf(packed_doubles(n), ALLOC_HERE);
  ws.stored = make_dvector_lf(kStoredDoubles, ALLOC_HERE);
  ws.step_multiplier = ws.stored + kExchangeBlock;
  ws.multiplier = ws.step_multiplier + kExchangeBlock;
  ws.chunk_room = thread_count();
  ws.chunk_best = make_ivector_lf(ws.chunk_room, ALLOC_HERE);
  ws.ahead = make_dvector_lf(kAheadDoubles, ALLOC_HERE);
  return ws;
}

FactorWorkspace look_ahead_factor_workspace(const FactorWorkspace& ws) {
  FactorWorkspace ahead = ws;
  ahead.stored = ws.ahead;
  ahead.step_multiplier = ahead.stored + kExchangeBlock;
  ahead.multiplier = ahead.step_multiplier + kExchangeBlock;
  ahead.packed = ahead.multiplier + kExchangeBlock;
  ahead.one_thread = true;
  return ahead;
}

void free_factor_workspace(FactorWorkspace& ws, int n) {
  free_dvector_lf(ws.row_sums);
  free_dmatrix_lf(ws.panel, n);
  free_dvector_lf(ws.packed);
  free_dvector_lf(ws.stored);
  free_ivector_lf(ws.chunk_best);
  free_dvector_lf(ws.ahead);
  ws = FactorWorkspace{};
}

}  // namespace adv

std::uint64_t factor_workspace_bytes(int n, int threads) {
  if (n < 2) return 0;
  const auto rows = static_cast<std::uint64_t>(n);
  // As Factor's ThreadLimit bounds thread_count() for make_factor_workspace.
  const auto factor_threads =
      static_cast<std::uint64_t>(std::min(threads, std::max(1, n / adv::kOrderPerFactorThread)));
  const std::uint64_t doubles = rows                       // the estimate's vector
                                + rows                     // the row sums
                                + rows * adv::kPanelSteps  // the panel copy's rows
                                + static_cast<std::uint64_t>(adv::packed_doubles(n)) +
                                adv::kStoredDoubles + adv::kAheadDoubles;
  return doubles * sizeof(double) + rows * sizeof(double*) + factor_threads * sizeof(int);
}

