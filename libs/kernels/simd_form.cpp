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

// The best form, or the one AD_EXP_TPS_SIMD asks for where the processor
// has it.
SimdForm initial_form() {
  const SimdForm best = detect_best();
  const char* asked = std::getenv("AD_EXP_TPS_SIMD");
  if (asked == nullptr) return best;
  for (SimdForm form : kForms) {
    if (std::strcmp(asked, simd_form_name(form)) == 0 && form <= best) return form;
  }
  std::fprintf(stderr,
               "ad_exp_tps: AD_EXP_TPS_SIMD=%s is not a form this processor runs "
               "(portable, avx2 or avx512); using %s\n",
               asked, simd_form_name(best));
  return best;
}

SimdForm& current() {
  static SimdForm form = initial_form();
  return form;
}

}  // namespace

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

}  // namespace adv
