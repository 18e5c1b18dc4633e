#include "ad_exp_tps/run_memory.h"

#include <algorithm>
#include <cstdio>

#include "libs/nodal/nodal_operator.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"

namespace adv {

namespace {

// Address space of each thread's stack: the pool gives its workers this
// size whatever the stack limit, and the main thread's stack is counted
// alike. The workers obtain no heap memory (every work buffer is taken by
// the calling thread), so no thread adds a heap arena of its own.
constexpr std::uint64_t kThreadStackBytes = kWorkerStackBytes;
// Every vector and every matrix row is a heap block of its own: a small one
// carries a header, a large one is mapped on its own in whole pages.
constexpr std::uint64_t kBlockHeaderBytes = 16;
constexpr std::uint64_t kMappedBlockBytes = 128 * 1024;
constexpr std::uint64_t kPageBytes = 4096;
// Kept free beside the need, for the program and its libraries, buffers,
// page tables and the inexactness of MemAvailable: a fixed part and a share.
constexpr std::uint64_t kMarginBytes = 64ULL << 20;
constexpr std::uint64_t kMarginShare = 32;

std::uint64_t heap_block_bytes(std::uint64_t bytes) {
  const std::uint64_t with_header = bytes + kBlockHeaderBytes;
  if (with_header < kMappedBlockBytes) return with_header;
  return (with_header + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// rows blocks of cols elements of `element` bytes, and the block of row pointers.
std::uint64_t matrix_bytes(std::uint64_t rows, std::uint64_t cols, std::uint64_t element) {
  return rows * heap_block_bytes(cols * element) + heap_block_bytes(rows * sizeof(void*));
}

double mebibytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

}  // namespace

std::uint64_t run_memory_bytes(int n, int threads) {
  const std::uint64_t nodes = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  const std::uint64_t size = nodes + kPolynomialTerms;
  const std::uint64_t matrices =
      matrix_bytes(size, size, sizeof(double)) + matrix_bytes(nodes, size, sizeof(double));
  // rhs, scratch, coef, pivot; x, y, boundary, exact, numerical, error
  const std::uint64_t vectors =
      3 * heap_block_bytes(size * sizeof(double)) + heap_block_bytes(size * sizeof(int)) +
      5 * heap_block_bytes(nodes * sizeof(double)) + heap_block_bytes(nodes * sizeof(int));
  // Factor's work space, as the solver reports it, with a header for each of
  // its n + 7 blocks and a page for each of the 7 large ones.
  const std::uint64_t factor_work = factor_workspace_bytes(static_cast<int>(size), threads) +
                                    (size + 7) * kBlockHeaderBytes + 7 * kPageBytes;
  // --nodal forms its operator in place of the evolution matrix, after
  // Factor: its panel buffer and four more vectors of N, which take less.
  const std::uint64_t nodal_work =
      heap_block_bytes(nodal_workspace_bytes(static_cast<int>(size))) +
      4 * heap_block_bytes(nodes * sizeof(double));
  const std::uint64_t work = std::max(factor_work, nodal_work);
  const std::uint64_t stacks = static_cast<std::uint64_t>(threads) * kThreadStackBytes;
  return matrices + vectors + work + stacks;
}

std::uint64_t memory_margin_bytes(std::uint64_t need) { return kMarginBytes + need / kMarginShare; }

bool memory_need_refused(std::uint64_t need, const MemorySources& sources, char* message,
                         std::size_t size) {
  const MemoryRoom room = memory_room(sources);
  if (!room.known) {
    std::fprintf(stderr,
                 "ad_exp_tps: cannot read how much memory is available; running without the "
                 "memory check\n");
    return false;
  }
  const std::uint64_t with_margin = need + memory_margin_bytes(need);
  if (with_margin <= room.bytes) return false;
  std::snprintf(
      message, size,
      "not enough memory: the run needs %.0f MiB and %.0f MiB are available (%s)",
      mebibytes(with_margin), mebibytes(room.bytes), room.source);
  return true;
}

bool run_memory_refused(int n, int threads, const MemorySources& sources, char* message,
                        std::size_t size) {
  return memory_need_refused(run_memory_bytes(n, threads), sources, message, size);
}

}  // namespace adv
