/*
 * Measures the calling thread's remaining stack and runs a call either in place or on a temporary
 * thread that is joined before returning, so callers see a synchronous call.
 */
#include "libs/parallel/stack_room.h"

#include <pthread.h>

#include "libs/parallel/parallel.h"

namespace adv {

unsigned long stack_left() {
  pthread_attr_t attributes;
  // Failure yields exactly the threshold, which passes the >= test below, so the call stays on
  // this thread.
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return kSolverStackRoom;
  void* low = nullptr;
  size_t size = 0;
  const int error = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  if (error != 0 || low == nullptr) return kSolverStackRoom;
  // The stack grows down: what is left lies between its lowest address and
  // a local of this frame.
  const char here = 0;
  const char* bottom = static_cast<const char*>(low);
  return &here > bottom ? static_cast<unsigned long>(&here - bottom) : 0;
}

namespace {

struct Pending {
  void (*call)(void*);
  void* body;
};

// Nothing is caught here: with_stack_room's lambda stores the exception inside call and rethrows
// it after the join.
void* run_pending(void* pending) {
  const Pending& it = *static_cast<Pending*>(pending);
  it.call(it.body);
  return nullptr;
}

}  // namespace

bool call_with_stack_room(void (*call)(void*), void* body) {
  if (stack_left() >= kSolverStackRoom) {
    call(body);
    return true;
  }
  // The new thread reads this local through a pointer, so the join must precede the return.
  Pending pending{call, body};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread{};
  int error = pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  if (error == 0) error = pthread_create(&thread, &attributes, &run_pending, &pending);
  pthread_attr_destroy(&attributes);
  if (error != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace adv
