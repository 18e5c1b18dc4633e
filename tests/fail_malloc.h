// The test binary is linked with --wrap=malloc and --wrap=free: every malloc
// call made from the project's code and the tests goes through __wrap_malloc,
// which passes it on unless a test has armed a failure, and every free
// through __wrap_free. This reaches the heap-failure paths (Factor's work
// vector, the allocators) without changing any interface, and lets a test
// count heap requests and watch how much is held at once.
#pragma once

// The nth malloc call from now on (1 for the next one) returns null, once.
void fail_nth_malloc(int nth);

// Heap requests so far, through malloc or operator new (the test binary
// replaces the global operator new to count them).
[[nodiscard]] long heap_requests();

// From start_heap_watch to stop_heap_watch, on one thread: the most bytes
// asked for through malloc (or operator new) and not yet freed at any moment,
// blocks obtained before the start not counted. Room for 1 << 16 blocks
// held at once; beyond that the watch ends the process with a message.
void start_heap_watch();
[[nodiscard]] long stop_heap_watch();
