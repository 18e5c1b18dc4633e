// Prints the name of the vector form the library's kernels run, as chosen
// from AD_EXP_TPS_SIMD and the processor at the first use: the tests run it
// with the variable set, since the test programs have long made their choice.
#include <cstdio>

#include "libs/kernels/simd_form.h"

int main() {
  std::printf("%s\n", adv::simd_form_name(adv::simd_form()));
  return 0;
}
