// Solve's forward elimination (row by row, each position brought up to date
// when its value is next needed; blocks of steps only when too many positions
// wait on exchanges; at larger orders with helper threads adding the rows'
// prefixes beside it, nup_cond_forward.cpp) and its back substitution.
#include <alloca.h>

#include <algorithm>
#include <cstdint>

#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"

namespace adv {

static_assert(kPrefixBlock % kForwardGroup == 0, "groups never straddle a block of the helpers");

namespace {

// b[rows[q]] += Σ_{k0 <= k < k1} a[rows[q]][k]·b[k], k increasing, for
// q < R: R chains of their own, interleaved.
template <int R>
void add_interleaved_terms(const double* const* a, const int* rows, int k0, int k1, double* b) {
  const double* r[R];
  double s[R];
  for (int q = 0; q < R; ++q) {
    r[q] = a[rows[q]];
    s[q] = b[rows[q]];
  }
  add_chains<R>(r, s, k0, k1, b);
  for (int q = 0; q < R; ++q) b[rows[q]] = s[q];
}

// The same for any number of rows, four at a time.
void add_block_terms(const double* const* a, const int* rows, int count, int k0, int k1,
                     double* b) {
  for (; count >= 4; rows += 4, count -= 4) add_interleaved_terms<4>(a, rows, k0, k1, b);
  if (count == 3) add_interleaved_terms<3>(a, rows, k0, k1, b);
  if (count == 2) add_interleaved_terms<2>(a, rows, k0, k1, b);
  if (count == 1) add_interleaved_terms<1>(a, rows, k0, k1, b);
}

// Steps [k0, k1): the rows in an exchange step by step, then every other
// later row adds the steps' terms in order.
void forward_block(const double* const* a, int n, const int* p, double* b, int k0, int k1) {
  int exchanged[2 * kSolveBlock];
  const int n_exchanged = exchange_rows(p, k0, k1, exchanged);
  const int* exchanged_end = exchanged + n_exchanged;
  // Their multipliers, read row by row first (reading them step by step
  // would touch a different row, and page, at every read).
  double multiplier[2 * kSolveBlock * kSolveBlock];
  const int steps = k1 - k0;
  for (int slot = 0; slot < n_exchanged; ++slot) {
    const double* row = a[exchanged[slot]];
    for (int k = k0; k < std::min(k1, exchanged[slot]); ++k)
      multiplier[slot * steps + (k - k0)] = row[k];
  }
  for (int k = k0; k < k1; ++k) {
    const int m = p[k];
    const double t = b[m];
    b[m] = b[k];
    b[k] = t;
    for (const int* it = std::upper_bound(static_cast<const int*>(exchanged), exchanged_end, k);
         it != exchanged_end; ++it) {
      b[*it] = b[*it] + multiplier[(it - exchanged) * steps + (k - k0)] * t;
    }
  }
  parallel_for(k1, n, min_share(steps), [&](int lo, int hi) {
    const int* next_exchanged =
        std::lower_bound(static_cast<const int*>(exchanged), exchanged_end, lo);
    int pending[4];
    int count = 0;
    for (int i = lo; i < hi; ++i) {
      if (next_exchanged != exchanged_end && *next_exchanged == i) {
        ++next_exchanged;
        continue;
      }
      pending[count++] = i;
      if (count == 4) {
        add_block_terms(a, pending, count, k0, k1, b);
        count = 0;
      }
    }
    add_block_terms(a, pending, count, k0, k1, b);
  });
}

// A position's value changes only by the terms a[x][k]·b[k] of the steps
// k < x, added in increasing k, and by the exchanges, which swap values
// between positions. Between two exchanges that touch it, a position takes a
// contiguous piece of its row; so the elimination goes step by step and
// brings a position up to date only when its value is next needed: for its
// own step, or for an exchange at an earlier step. Each row is then read
// once, in order, and the positions of a group that no exchange touched so
// far (most of them) take their whole row together, four chains interleaved.
//
// Positions that an exchange has touched before their own step are pending:
// their row, and the step up to which they have their terms. The others are
// fresh: the helper threads, if any, may have added a prefix of their terms
// (take_prefix).
struct Pending {
  int row;
  int level;
};

int pending_capacity = kMaxPendingRows;

constexpr int kFresh = -1;

// Sorted by row, with a bit per position that tells at once whether it is
// pending: most positions asked about are not.
struct PendingRows {
  Pending entry[kMaxPendingRows];
  int count = 0;
  std::uint64_t* marked;  // bit x: position x is pending
  bool has(int row) const { return (marked[row / 64] >> (row % 64) & 1) != 0; }
  // The first entry whose row is >= row.
  int lower_bound(int row) const {
    int lo = 0;
    int hi = count;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (entry[mid].row < row) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }
  // The step up to which position row has its terms: kFresh when not pending.
  int level_of(int row) const { return has(row) ? entry[lower_bound(row)].level : kFresh; }
  // Records or updates; the caller makes sure there is room.
  void set(int row, int level) {
    const int e = lower_bound(row);
    if (has(row)) {
      entry[e].level = level;
      return;
    }
    for (int i = count; i > e; --i) entry[i] = entry[i - 1];
    entry[e] = Pending{row, level};
    ++count;
    marked[row / 64] |= std::uint64_t{1} << (row % 64);
  }
  void erase(int row) {
    if (!has(row)) return;
    for (int i = lower_bound(row); i + 1 < count; ++i) entry[i] = entry[i + 1];
    --count;
    marked[row / 64] &= ~(std::uint64_t{1} << (row % 64));
  }
};

// b[x] += a[x][k]·b[k] for k = from … to-1, in order.
void add_terms(const double* const* a, int x, int from, int to, double* b) {
  const double* row = a[x];
  double s = b[x];
  for (int k = from; k < to; ++k) s = s + row[k] * b[k];
  b[x] = s;
}

// Positions rows[0 … count) (count <= kForwardGroup), each with its terms
// up to step level[i], all up to step `to`. Sorted by level, four at a time:
// each row joins the interleaved chains when the steps reach its level.
void add_staircase(const double* const* a, int* rows, int* level, int count, int to,
                   double* b) {
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && level[j - 1] > level[j]; --j) {
      std::swap(level[j - 1], level[j]);
      std::swap(rows[j - 1], rows[j]);
    }
  }
  for (int first = 0; first < count; first += 4) {
    const int m = std::min(4, count - first);
    const double* r[4];
    double s[4];
    for (int q = 0; q < m; ++q) {
      r[q] = a[rows[first + q]];
      s[q] = b[rows[first + q]];
    }
    const int* lv = level + first;
    const int at[5] = {lv[0], m > 1 ? lv[1] : to, m > 2 ? lv[2] : to, m > 3 ? lv[3] : to, to};
    add_chains<1>(r, s, at[0], at[1], b);
    add_chains<2>(r, s, at[1], at[2], b);
    add_chains<3>(r, s, at[2], at[3], b);
    add_chains<4>(r, s, at[3], at[4], b);
    for (int q = 0; q < m; ++q) b[rows[first + q]] = s[q];
  }
}

// Every position from `first` on up to step `first`, for the blocked
// elimination to continue from there.
void bring_all_up(const double* const* a, int n, int first, const PendingRows& pending,
                  Prefixes* prefixes, double* b) {
  for (int x0 = first; x0 < n; x0 += kForwardGroup) {
    int rows[kForwardGroup];
    int level[kForwardGroup];
    const int count = std::min(kForwardGroup, n - x0);
    for (int i = 0; i < count; ++i) {
      rows[i] = x0 + i;
      level[i] = pending.level_of(x0 + i);
      if (level[i] == kFresh) level[i] = take_prefix(prefixes, x0 + i, b);
    }
    add_staircase(a, rows, level, count, first, b);
  }
}

// Asks for the rows that the group of positions [r, end) reads next: its own
// and its partners', from where each stands (for a fresh one, from where the
// helpers leave it at most); the first lines of each, as the hardware fetches
// the rest of a long run itself. They are fetched while the group before is
// eliminated: with helpers, the calling thread's reads are the critical path
// (alone, it gains nothing by it).
void prefetch_group(const double* const* a, int n, const int* p, int r, int end,
                    const PendingRows& pending) {
  constexpr int kLine = 8;  // doubles per cache line
  constexpr int kLines = 16;
  const auto fetch = [&](int x, int from, int to) {
    to = std::min(to, from + kLines * kLine);
    for (int k = from; k < to; k += kLine) __builtin_prefetch(a[x] + k, 0, 3);
  };
  const int helpers_end = std::max(r / kPrefixBlock - 1, 0) * kPrefixBlock;
  for (int x = r; x < end; ++x) {
    const int level = pending.level_of(x);
    fetch(x, level == kFresh ? helpers_end : level, x);
  }
  for (int k = r; k < std::min(end, n - 1); ++k) {
    const int q = p[k];
    if (q < end) continue;
    const int level = pending.level_of(q);
    fetch(q, level == kFresh ? k / kPrefixBlock * kPrefixBlock : level, k + 1);
  }
}

// Positions [r, end) up to step r, then their steps. Returns false, doing
// nothing, when the pending rows might not have room for the group's
// exchanges.
bool forward_group(const double* const* a, int n, const int* p, double* b, int r, int end,
                   PendingRows& pending, Prefixes* prefixes) {
  if (pending.count + (end - r) > pending_capacity) return false;
  int rows[kForwardGroup];
  int level[kForwardGroup];
  for (int x = r; x < end; ++x) {
    rows[x - r] = x;
    level[x - r] = pending.level_of(x);
    pending.erase(x);
    if (level[x - r] == kFresh) level[x - r] = take_prefix(prefixes, x, b);
  }
  add_staircase(a, rows, level, end - r, r, b);
  for (int x = r; x < end; ++x) level[x - r] = r;
  if (end < n && prefixes != nullptr) {
    prefetch_group(a, n, p, end, std::min(end + kForwardGroup, n), pending);
  }
  for (int k = r; k < end; ++k) {
    add_terms(a, k, level[k - r], k, b);
    if (k == n - 1 || p[k] == k) continue;
    // The exchange of step k; the partner's new value takes step k's term
    // and later ones when next needed.
    const int q = p[k];
    int from = q < end ? level[q - r] : pending.level_of(q);
    if (from == kFresh) from = take_prefix(prefixes, q, b);
    add_terms(a, q, from, k, b);
    std::swap(b[k], b[q]);
    if (q < end) {
      level[q - r] = k;
    } else {
      pending.set(q, k);
    }
  }
  return true;
}

}  // namespace

void limit_pending_rows_for_tests(int capacity) {
  pending_capacity = capacity < 1 || capacity > kMaxPendingRows ? kMaxPendingRows : capacity;
}

namespace {

struct Elimination {
  const double* const* a;
  int n;
  const int* p;
  double* b;
};

// Group by group, publishing each block of final positions to the helpers.
// Should more positions be pending than there is room for, every position
// is brought up to date and the step reached is returned; else n.
int eliminate_by_groups(Prefixes* prefixes, void* context) {
  const Elimination& e = *static_cast<const Elimination*>(context);
  PendingRows pending;
  // On the stack: a solve allocates nothing.
  const int words = (e.n + 63) / 64;
  pending.marked = static_cast<std::uint64_t*>(alloca(sizeof(std::uint64_t) * words));
  std::fill(pending.marked, pending.marked + words, std::uint64_t{0});
  for (int r = 0; r < e.n; r += kForwardGroup) {
    const int end = std::min(r + kForwardGroup, e.n);
    if (!forward_group(e.a, e.n, e.p, e.b, r, end, pending, prefixes)) {
      bring_all_up(e.a, e.n, r, pending, prefixes, e.b);
      return r;
    }
    if (end % kPrefixBlock == 0) publish_final(prefixes, end / kPrefixBlock);
  }
  return e.n;
}

}  // namespace

// The stored multipliers are negated, so this adds. Past the step where the
// pending positions ran out of room, the rest goes by blocks of steps.
void forward_elimination(const double* const* a, int n, const int* p, double* b) {
  Elimination e{a, n, p, b};
  const int r = with_prefix_helpers(a, n, p, b, &eliminate_by_groups, &e);
  for (int k0 = r; k0 < n - 1; k0 += kSolveBlock)
    forward_block(a, n, p, b, k0, std::min(k0 + kSolveBlock, n - 1));
}

// One dot product per row in increasing column: a single dependent chain, the
// floor of every solve. The row above is the next to be read; prefetching it
// while this row is summed keeps the stream from memory going across the row
// boundary.
void back_substitution(const double* const* a, int n, double* b) {
  constexpr int kPrefetchStride = 8;  // doubles per cache line
  for (int i = n - 1; i >= 0; --i) {
    const double* row = a[i];
    const double* next = i > 0 ? a[i - 1] : row;
    double s = b[i];
    int j = i + 1;
    for (; j + kPrefetchStride <= n; j += kPrefetchStride) {
      __builtin_prefetch(next + j - 1, 0, 3);
      for (int q = j; q < j + kPrefetchStride; ++q) s = s - row[q] * b[q];
    }
    for (; j < n; ++j) s = s - row[j] * b[j];
    b[i] = s / row[i];
  }
}

}  // namespace adv
