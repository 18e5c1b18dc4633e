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

namespace adv {

enum class SimdForm { kPortable, kAvx2, kAvx512 };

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

}  // namespace adv
