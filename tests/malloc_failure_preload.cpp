// Loaded into the real program with LD_PRELOAD: the malloc call numbered
// MALLOC_FAILURE_AT (1 for the first one of the process) returns null, once,
// and writes the line "malloc failure injected" to the standard error
// stream, so a test can tell a run that met the failure from one that ended
// before it. operator new and the C library's own requests come through here
// as well. With MALLOC_FAILURE_FROM (a byte count) instead, every call for at
// least that many bytes fails, the first with that line: an interpreter can
// start while the solver's large blocks cannot be had. Without either
// variable every call is passed on.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {

// The call to fail: 0 before the variable is read, -1 for none. getenv takes
// no memory, so it can be read inside malloc.
long failing_call = 0;
long failing_size = 0;
long calls = 0;
bool size_noted = false;

long read_positive(const char* name) {
  const char* text = std::getenv(name);
  long value = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value > 0 ? value : -1;
}

void note_failure() {
  static const char kNote[] = "malloc failure injected\n";
  (void)!write(2, kNote, sizeof kNote - 1);
  errno = ENOMEM;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  long wanted = __atomic_load_n(&failing_call, __ATOMIC_RELAXED);
  if (wanted == 0) {
    __atomic_store_n(&failing_size, read_positive("MALLOC_FAILURE_FROM"), __ATOMIC_RELAXED);
    wanted = read_positive("MALLOC_FAILURE_AT");
    __atomic_store_n(&failing_call, wanted, __ATOMIC_RELAXED);
  }
  if (__atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) == wanted) {
    note_failure();
    return nullptr;
  }
  const long from = __atomic_load_n(&failing_size, __ATOMIC_RELAXED);
  if (from > 0 && size >= static_cast<std::size_t>(from)) {
    if (!__atomic_exchange_n(&size_noted, true, __ATOMIC_RELAXED)) note_failure();
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}
