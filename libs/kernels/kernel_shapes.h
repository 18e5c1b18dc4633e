// Block sizes and register-tile shapes of the dense solver, its kernels and
// the fast solve's lanes, in one table. None changes a result: every element
// receives the same operations in the same order whatever the blocking.
// They are measured choices for the processors the library runs on (Zen 3
// and Zen 5: level-1 cache 32-48 KB, level-2 0.5-1 MB per core).
#pragma once

namespace adv {

// --- when a phase is worth threads -------------------------------------------
// A parallel phase pays only when each thread gets about this many element
// operations (a multiply and an add, a copy, a comparison): waking the pool
// and the spinning after a phase cost more than smaller shares save, so a
// smaller phase runs on the calling thread alone.
constexpr long kMinWorkPerThread = 1L << 17;

// The fewest items, each of work_per_item element operations, worth a thread.
inline int min_share(long work_per_item) {
  if (work_per_item >= kMinWorkPerThread) return 1;
  return static_cast<int>(kMinWorkPerThread / (work_per_item < 1 ? 1 : work_per_item));
}

// --- the elimination's blocks ------------------------------------------------
constexpr int kPanelSteps = 128;    // elimination steps per outer panel
constexpr int kLeafSteps = 8;       // panel steps done column by column
constexpr int kColumnBlock = 256;   // columns per pass of the bulk update
constexpr int kTileRows = 4;        // rows per tile of gathered multipliers (the kernel's layout)
constexpr int kBatchTiles = 32;     // multiplier tiles gathered at once: room for a batch of rows
constexpr int kPivotColumnTile = 128;  // columns per pass of the pivot rows' own updates
constexpr int kPivotLeafRows = 8;   // pivot rows updated one by one among themselves
// Fewest columns per block of the threaded trailing update: each tile of a
// block gathers its rows' multipliers once for all the block's columns
// (with 256, at order 10006 those gathers took a sixth of the time).
constexpr int kTrailingBlockColumns = 1024;

// --- the substitutions and the estimate --------------------------------------
constexpr int kSolveBlock = 64;     // forward-elimination steps per block
constexpr int kForwardGroup = 8;    // positions brought up to date together
constexpr int kMaxPendingRows = 1024;  // room for rows an exchange touched before their step
constexpr int kEstimateBlock = 64;  // rows / columns per block of the estimate sweeps

// --- the update kernel (rows_update, row_update, leaf_step) -------------------
constexpr int kPackWidth = 8;       // columns per group of a packed pivot block
constexpr int kMaxUpdateRows = 128;  // most rows of one call of rows_update
constexpr int kMaxLeafWidth = 8;    // most columns of one leaf_step
// Register tiles: the AVX2 form takes 6 rows × one packed group (two 4-wide
// vectors), the AVX-512 form 12 rows × two packed groups (two 8-wide
// vectors); the portable form goes row by row.
constexpr int kAvx2TileRows = 6;
constexpr int kAvx512TileRows = 12;
constexpr int kAvx512TileGroups = 2;
// A multiple of every form's tile height: a row count that is one ends in no
// shorter, slower tile.
constexpr int kUpdateTileRows = 12;
static_assert(kUpdateTileRows % kAvx2TileRows == 0 && kUpdateTileRows % kAvx512TileRows == 0,
              "a batch of whole tiles for every form");
// Rows per batch of a bulk update (the elimination's, the nodal sweeps'): as
// many as kBatchTiles multiplier tiles have room for, down to whole register
// tiles of every form of the kernel (120).
constexpr int kBatchRows = kBatchTiles * kTileRows / kUpdateTileRows * kUpdateTileRows;
static_assert(kBatchRows % kTileRows == 0 && kBatchRows <= kMaxUpdateRows);

// --- the fast solve's kernels -------------------------------------------------
constexpr int kLanes = 8;           // partial sums per row of a dot product

}  // namespace adv
