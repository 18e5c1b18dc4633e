/*
 * Joins name and number once in static storage, so the returned pointer stays valid.
 */
#include "advection/version.h"

#include <string>

namespace adv {

const char* program_version() {
  static const std::string version = std::string("ad_exp_tps ") + kVersionNumber;
  return version.c_str();
}

}  // namespace adv
