// run.json: a record of what ran and what it gave, beside the data files
// (with --history, --snapshots, --vtk or --record), and the same record as
// a dict from the Python module.
//
// One JSON object: the program's version and the source's commit (null when
// unknown, "-modified" appended when the build's sources differed from it),
// the command line as given (null from the module), the four arguments as
// read, every option, the thread count and vector form that ran, the
// condition estimate, the final time, steps and errors at full precision
// (%.17g: each reads back as the same double; a value that is not finite is
// null), whether the run blew up or was inaccurate, the wall time, the peak memory and the
// date, and the files the options wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "advection/run_arguments.h"
#include "advection/run_options.h"
#include "advection/run.h"

namespace adv {

constexpr const char* kRunRecordFile = "run.json";

struct RunRecord {
  std::vector<std::string> command_line;  // argv[1 …]; empty from the module
  bool from_module = false;
  RunArguments args{};
  RunOptions options{};
  int threads = 0;
  double condition = 0.0;
  RunResult result{};
  long long steps = 0;
  bool blown_up = false;
  bool inaccurate = false;  // the inaccuracy rule held at a progress line or the final state
  double wall_seconds = 0.0;
  // What the options wrote: a key ("history", "snapshots", "vtk") and its path.
  std::vector<std::pair<std::string, std::string>> files;
};

// The record as JSON text, with the vector form running now and the date now.
[[nodiscard]] std::string run_record_json(const RunRecord& record);

// Writes text to `name` as a data file is written (save_text_file).
void save_run_record(const char* name, const std::string& text);

}  // namespace adv
