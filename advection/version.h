// The program's version, as --version prints it and run.json records it.
#pragma once

namespace adv {

// The version that --version prints after the program's name.
inline constexpr char kVersionNumber[] = "1.1";

// "ad_exp_tps 1.1", as --version prints it.
[[nodiscard]] const char* program_version();

}  // namespace adv
