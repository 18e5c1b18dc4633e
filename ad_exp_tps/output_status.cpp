#include "ad_exp_tps/output_status.h"

#include <cstdio>
#include <string>

#include "varios1/varios1.h"

namespace adv {

int output_status() {
  std::string lost = take_unwritten_data_files();
  // A write error (a full disk, a closed pipe) sticks to the stream.
  const bool output_lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (output_lost) lost += lost.empty() ? "standard output" : ", standard output";
  if (lost.empty()) return 0;
  std::fprintf(stderr, "ad_exp_tps: output not written completely: %s\n", lost.c_str());
  return 2;
}

int refusal_status() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr,
                 "ad_exp_tps: the message ending the run could not be written to the standard "
                 "output\n");
  }
  return 1;
}

}  // namespace adv
