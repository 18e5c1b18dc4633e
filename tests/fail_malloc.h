// The test binary is linked with --wrap=malloc: every malloc call made from
// the project's code and the tests goes through __wrap_malloc, which passes
// it on unless a test has armed a failure. This reaches the heap-failure
// paths (Factor's work vector, the allocators) without changing any interface,
// and lets a test count heap requests.
#pragma once

// The nth malloc call from now on (1 for the next one) returns null, once.
void fail_nth_malloc(int nth);

// Heap requests so far, through malloc or operator new (the test binary
// replaces the global operator new to count them).
[[nodiscard]] long heap_requests();
