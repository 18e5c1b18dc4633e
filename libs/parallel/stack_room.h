// Room on the stack for the solver, whatever the stack limit or the thread
// size the caller was started with: the elimination and the stability
// probe keep tile buffers of about 150 KiB on the stack of the thread that
// calls them, so a call from a thread with less room left than
// kSolverStackRoom is made on a thread of its own with a stack as large as
// the pool's workers', the caller waiting for it. The results are the same
// bits: every chunk computes the same on any thread.
#pragma once

#include <exception>
#include <type_traits>

namespace adv {

constexpr unsigned long kSolverStackRoom = 1UL << 20;

// Bytes of stack left below the caller on the calling thread (as much as
// kSolverStackRoom when the thread's stack cannot be read).
[[nodiscard]] unsigned long stack_left();

// Calls call(body) on the calling thread when it has kSolverStackRoom left,
// else on a new thread with a stack of kWorkerStackBytes, waiting for it.
// Returns false, without calling, when no such thread can be started.
bool call_with_stack_room(void (*call)(void*), void* body);

// As call_with_stack_room, with body(); an exception that body throws is
// thrown again on the calling thread.
template <typename Body>
bool with_stack_room(Body&& body) {
  struct Call {
    std::remove_reference_t<Body>* body;
    std::exception_ptr error;
  } call{&body, nullptr};
  const bool called = call_with_stack_room(
      [](void* c) {
        Call& it = *static_cast<Call*>(c);
        try {
          (*it.body)();
        } catch (...) {
          it.error = std::current_exception();
        }
      },
      &call);
  if (call.error) std::rethrow_exception(call.error);
  return called;
}

}  // namespace adv
