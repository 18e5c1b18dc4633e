#include "tests/fail_malloc.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {
std::atomic<int> calls_until_failure{0};
std::atomic<long> requests{0};
}  // namespace

long heap_requests() { return requests.load(); }

void fail_nth_malloc(int nth) { calls_until_failure = nth; }

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  requests.fetch_add(1, std::memory_order_relaxed);
  if (calls_until_failure.load() > 0 && --calls_until_failure == 0) return nullptr;
  return __real_malloc(size);
}

void* operator new(std::size_t size) {
  requests.fetch_add(1, std::memory_order_relaxed);
  if (void* block = __real_malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
