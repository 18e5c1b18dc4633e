/*
 * Holds the process-wide choice of vector form and the call counters that tests read. The first
 * use of simd_form or force_simd_form settles the choice from the environment variable, limited by
 * what the processor reports; later calls return the stored value until force_simd_form replaces
 * it. The counters are separate from that choice and change no result.
 */
#include "libs/kernels/simd_form.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace adv {

namespace {

constexpr SimdForm kForms[] = {SimdForm::kPortable, SimdForm::kAvx2, SimdForm::kAvx512};

SimdForm detect_best() {
  __builtin_cpu_init();
  // The compiler's test also asks the operating system whether it keeps the
  // wide registers across a thread switch.
  if (__builtin_cpu_supports("avx512f")) return SimdForm::kAvx512;
  if (__builtin_cpu_supports("avx2")) return SimdForm::kAvx2;
  return SimdForm::kPortable;
}

// The choice AD_EXP_TPS_SIMD asks for on this processor, with its note.
SimdForm initial_form() {
  const char* asked = std::getenv("AD_EXP_TPS_SIMD");
  const SimdChoice choice = choose_simd_form(asked, best_simd_form());
  if (choice.refused) {
    std::fprintf(stderr,
                 "ad_exp_tps: AD_EXP_TPS_SIMD=%s is not a form this processor runs "
                 "(portable, avx2 or avx512); using %s\n",
                 asked, simd_form_name(choice.form));
  }
  return choice.form;
}

SimdForm& current() {
  // Initialised once, on first use, even if several threads arrive together; later changes to the
  // environment have no effect. The variable itself is not atomic, so writing through the
  // reference must not overlap with a read in another thread.
  static SimdForm form = initial_form();
  return form;
}

std::atomic<long> form_calls[kKernelRoutines][kSimdForms];

}  // namespace

SimdChoice choose_simd_form(const char* asked, SimdForm best) {
  if (asked == nullptr) return {best, false};
  for (SimdForm form : kForms) {
    // The comparison relies on the enumerators running from narrowest to widest. Asking for
    // "avx512" where best is kAvx2 matches the name but fails the limit, so the loop ends and the
    // result is kAvx2, refused.
    if (std::strcmp(asked, simd_form_name(form)) == 0 && form <= best) return {form, false};
  }
  return {best, true};
}

SimdForm simd_form() { return current(); }

SimdForm best_simd_form() {
  static const SimdForm best = detect_best();
  return best;
}

bool simd_form_available(SimdForm form) { return form <= best_simd_form(); }

bool force_simd_form(SimdForm form) {
  if (!simd_form_available(form)) return false;
  current() = form;
  return true;
}

const char* simd_form_name(SimdForm form) {
  switch (form) {
    case SimdForm::kPortable: return "portable";
    case SimdForm::kAvx2: return "avx2";
    default: return "avx512";
  }
}

std::atomic<bool> kernel_forms_counted{false};

void count_kernel_forms_for_tests(bool on) {
  if (on) {
    for (auto& routine : form_calls) {
      for (std::atomic<long>& calls : routine) calls.store(0, std::memory_order_relaxed);
    }
  }
  kernel_forms_counted.store(on, std::memory_order_relaxed);
}

void count_kernel_form(KernelRoutine routine, SimdForm form) {
  form_calls[static_cast<int>(routine)][static_cast<int>(form)].fetch_add(
      1, std::memory_order_relaxed);
}

long kernel_form_calls_for_tests(KernelRoutine routine, SimdForm form) {
  return form_calls[static_cast<int>(routine)][static_cast<int>(form)].load(
      std::memory_order_relaxed);
}

}  // namespace adv
