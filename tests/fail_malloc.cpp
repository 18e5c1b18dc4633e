#include "tests/fail_malloc.h"

#include <atomic>
#include <cstddef>

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {
std::atomic<int> calls_until_failure{0};
}

void fail_nth_malloc(int nth) { calls_until_failure = nth; }

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  if (calls_until_failure.load() > 0 && --calls_until_failure == 0) return nullptr;
  return __real_malloc(size);
}
