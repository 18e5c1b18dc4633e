/*
 * Counts heap requests, makes one chosen malloc fail, and records the peak of bytes held during a
 * watch. malloc and operator new both end in __real_malloc and enter their blocks in one table,
 * but only malloc advances the failure countdown. Deletes go through free, so __wrap_free removes
 * both kinds of block.
 */
#include "tests/fail_malloc.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)
extern "C" void __real_free(void* block);          // NOLINT(bugprone-reserved-identifier)

namespace {
// Zero means that no failure is armed.
std::atomic<int> calls_until_failure{0};
std::atomic<long> requests{0};

// The heap watch: the blocks obtained since it started, in an open-addressed
// table keyed by address (it must not allocate), and the bytes they hold.
constexpr std::size_t kWatchSlots = std::size_t{1} << 16;
struct WatchedBlock {
  void* block;
  std::size_t bytes;
};
// A null block marks a free slot; bytes then has no meaning.
WatchedBlock watched[kWatchSlots];
bool watching = false;
long held_bytes = 0;
long most_held_bytes = 0;

// Nearby blocks spread out, but addresses 1 MiB apart share a slot, hence the probing.
std::size_t slot_for_block(const void* block) {
  return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ULL % kWatchSlots;
}

void note_obtained(void* block, std::size_t bytes) {
  if (!watching || block == nullptr) return;
  std::size_t s = slot_for_block(block);
  for (std::size_t probes = 0; watched[s].block != nullptr; s = (s + 1) % kWatchSlots) {
    if (++probes == kWatchSlots) {
      std::fputs("heap watch: more blocks held than it has room for\n", stderr);
      std::abort();
    }
  }
  watched[s] = WatchedBlock{block, bytes};
  held_bytes += static_cast<long>(bytes);
  most_held_bytes = std::max(most_held_bytes, held_bytes);
}

// Removes the block; the ones after it up to the next free slot are put
// back, so that each stays reachable from its own slot.
void note_freed(void* block) {
  if (!watching || block == nullptr) return;
  std::size_t s = slot_for_block(block);
  // A free slot ends the search, which is valid only because removal leaves no gap between a block
  // and its own slot.
  for (std::size_t probes = 0; watched[s].block != block; s = (s + 1) % kWatchSlots) {
    if (watched[s].block == nullptr || ++probes == kWatchSlots) return;  // from before the watch
  }
  held_bytes -= static_cast<long>(watched[s].bytes);
  watched[s].block = nullptr;
  // If two blocks share slot 5, the second sits in 6. Freeing the first must move it to 5, or its
  // own lookup would stop at the gap and its bytes stay counted.
  for (std::size_t next = (s + 1) % kWatchSlots; watched[next].block != nullptr;
       next = (next + 1) % kWatchSlots) {
    const WatchedBlock moved = watched[next];
    watched[next].block = nullptr;
    std::size_t t = slot_for_block(moved.block);
    while (watched[t].block != nullptr) t = (t + 1) % kWatchSlots;
    watched[t] = moved;
  }
}
}  // namespace

long heap_requests() { return requests.load(); }

void fail_nth_malloc(int nth) { calls_until_failure = nth; }

void start_heap_watch() {
  for (WatchedBlock& w : watched) w.block = nullptr;
  held_bytes = 0;
  most_held_bytes = 0;
  watching = true;
}

long stop_heap_watch() {
  watching = false;
  return most_held_bytes;
}

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  requests.fetch_add(1, std::memory_order_relaxed);
  // The countdown stops at 0, so later calls succeed again; the failed call has already been
  // counted as a request.
  if (calls_until_failure.load() > 0 && --calls_until_failure == 0) return nullptr;
  void* block = __real_malloc(size);
  note_obtained(block, size);
  return block;
}

extern "C" void __wrap_free(void* block) {  // NOLINT(bugprone-reserved-identifier)
  // The entry goes first, while the address still belongs to this block.
  note_freed(block);
  __real_free(block);
}

void* operator new(std::size_t size) {
  requests.fetch_add(1, std::memory_order_relaxed);
  // A request for 0 bytes takes 1, so that null can only mean failure.
  if (void* block = __real_malloc(size == 0 ? 1 : size)) {
    note_obtained(block, size == 0 ? 1 : size);
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
