// Which vector form the library's kernels run (the dense solver's updates,
// the product, the fast solve's lanes): one decision for all of them, taken
// once from the processor. Every form does the same IEEE operations per
// element in the same order (a product rounded, then a sum or difference;
// never a fused multiply-add), so every form gives the same bits; the wider
// ones only do more elements per instruction.
//
// AD_EXP_TPS_SIMD=portable|avx2|avx512 in the environment, read once, asks
// for a form (for tests and measurements); a form the processor lacks or an
// unknown name gives a note on stderr and the best form the processor has.
#pragma once

#include <atomic>

namespace adv {

enum class SimdForm { kPortable, kAvx2, kAvx512 };
constexpr int kSimdForms = 3;

// The form a request names, on a processor whose widest form is `best`.
struct SimdChoice {
  SimdForm form;
  bool refused;  // a name was given but is unknown or beyond `best`: form is best
};

// choose_simd_form: the choice for `asked` (the value of AD_EXP_TPS_SIMD,
// null when unset). Null gives best; "portable", "avx2" or "avx512" gives
// that form where it does not exceed best; anything else (the empty name
// too) is refused. Reads nothing else.
[[nodiscard]] SimdChoice choose_simd_form(const char* asked, SimdForm best);

// The form the kernels run now.
[[nodiscard]] SimdForm simd_form();

// The widest form this processor has.
[[nodiscard]] SimdForm best_simd_form();

// Whether this processor runs `form`.
[[nodiscard]] bool simd_form_available(SimdForm form);

// Makes the kernels run `form` from now on, for tests and benchmarks that
// hold the forms against each other; a form the processor lacks is refused
// (false, nothing changed). Not for use while a kernel runs.
bool force_simd_form(SimdForm form);

// "portable", "avx2", "avx512".
[[nodiscard]] const char* simd_form_name(SimdForm form);

// --- which form each kernel routine ran, for tests --------------------------
// Every form gives the same bits, so only this record shows that a routine
// dispatched to the chosen form and not to another one.
enum class KernelRoutine { kRowsUpdate, kRowUpdate, kLeafStep, kLanes, kRowSums };
constexpr int kKernelRoutines = 5;

// While on, every call of a kernel routine counts the form it dispatched to;
// turning it on sets every count to 0. Off by default: the kernels then only
// read one flag.
void count_kernel_forms_for_tests(bool on);
// The calls of `routine` in `form` counted since the record was turned on.
[[nodiscard]] long kernel_form_calls_for_tests(KernelRoutine routine, SimdForm form);

extern std::atomic<bool> kernel_forms_counted;
void count_kernel_form(KernelRoutine routine, SimdForm form);

// Called by each routine in the branch of the form it runs.
inline void note_kernel_form(KernelRoutine routine, SimdForm form) {
  if (kernel_forms_counted.load(std::memory_order_relaxed)) count_kernel_form(routine, form);
}

}  // namespace adv
