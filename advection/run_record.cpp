/*
 * Builds the JSON text of a run record by appending to one string, and hands that text to
 * save_text_file through a callback. run_record_json lays out the top level; options_object builds
 * the options and calls nodes_object and problem_object for the objects nested in them. Names and
 * other free text pass through quoted and floating-point values through number, so escaping and
 * non-finite values are each handled in one place. Results come from the RunRecord, but the peak
 * memory and the date are taken at the moment of the call, so the text belongs after the run.
 */
#include "advection/run_record.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "advection/schemes.h"
#include "advection/version.h"
#include "libs/kernels/simd_form.h"
#include "source_commit.h"
#include "varios1/varios1.h"

namespace adv {

namespace {

// A JSON string: quotes, backslashes and control characters escaped; a byte
// beyond ASCII as the code point of that byte, so any text gives valid JSON.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Plain char may be signed: without the cast, byte 0xC3 would be negative, and would print as
    // ffffffc3 instead of 00c3.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      // The backslash, the u, four hex digits and the terminator take 7 of the 8 bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// JSON has no token for infinity or NaN, hence null for them. The other values keep 17 digits even
// where fewer would do: 0.1 becomes 0.10000000000000001.
std::string number(double x) {
  if (!std::isfinite(x)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

const char* truth(bool b) { return b ? "true" : "false"; }

// The text starts empty and strftime is skipped when gmtime_r fails, so a failed conversion gives
// an empty date.
std::string utc_date() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[32] = "";
  if (gmtime_r(&now, &parts) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The problem as run (every field, the defaults too).
std::string problem_object(const Problem& p) {
  // flow and initial are followed without a check, so both must be set before a record is made.
  std::string s = "{\"flow\": " + quoted(p.flow->name);
  s += ", \"velocity\": [" + number(p.velocity_a) + ", " + number(p.velocity_b) + "]";
  s += ", \"period\": " + number(p.period);
  s += ", \"initial\": " + quoted(p.initial->name);
  s += ", \"center\": [" + number(p.center_x) + ", " + number(p.center_y) + "]";
  s += ", \"radius\": " + number(p.radius);
  s += ", \"boundary\": " + quoted(p.inflow_boundary ? "inflow" : "all");
  return s + "}";
}

// The node set as run: the set, the domain, and the jitter's fraction and
// seed for a random set (null otherwise).
std::string nodes_object(const NodeChoice& c) {
  std::string s = "{\"set\": " + quoted(c.set->name);
  s += ", \"domain\": " + quoted(c.domain->name);
  s += ", \"jitter\": " + (c.set->random ? number(c.parameters.jitter) : std::string("null"));
  s += ", \"seed\": " + (c.set->random ? std::to_string(c.parameters.seed) : std::string("null"));
  return s + "}";
}

std::string options_object(const RunOptions& o) {
  std::string s = "{";
  s += "\"scheme\": " + quoted(o.rk4 ? "rk4" : "euler");
  const bool local = uses_local_method(o.local);
  // The first flag that holds names the solve: local, then nodal, then fast. With nodal and fast
  // both set this says "nodal", while the separate flags below still show both as true.
  s += ", \"solve\": " + quoted(local ? "local" : o.nodal ? "nodal" : o.fast ? "fast" : "exact");
  s += ", \"rk4\": " + std::string(truth(o.rk4));
  s += ", \"fast\": " + std::string(truth(o.fast));
  s += ", \"nodal\": " + std::string(truth(o.nodal));
  s += ", \"kernel\": " + quoted(o.basis.name);
  s += ", \"shape\": " + (o.shape_given ? number(o.basis.shape) : std::string("null"));
  s += ", \"history\": " + std::string(truth(o.history));
  s += ", \"snapshots\": " + std::to_string(o.snapshots);
  s += ", \"vtk\": " + std::string(truth(o.vtk));
  s += ", \"record\": " + std::string(truth(o.record));
  s += ", \"nodes\": " + nodes_object(o.nodes);
  s += ", \"diagonal\": " + std::to_string(o.diagonal_points);
  if (local) {  // --stencil and what shapes it; absent for the global method
    // The conditional stands in parentheses because + binds tighter than ?:. An order of 0 or less
    // gives null in place of the [order, gamma] pair.
    s += ", \"local\": {\"stencil\": " + std::to_string(o.local.stencil) +
         ", \"degree\": " + std::to_string(o.local.degree) +
         ", \"phs\": " + std::to_string(o.local.phs) + ", \"hyperviscosity\": " +
         (o.local.hyper_order > 0 ? "[" + std::to_string(o.local.hyper_order) + ", " +
                                        number(o.local.hyper_gamma) + "]"
                                  : std::string("null")) +
         "}";
  }
  return s + ", \"problem\": " + problem_object(o.problem) + "}";
}

// The callback of save_run_record: context is the std::string passed there. fputs stops at the
// first null byte; a record holds none, as quoted writes one as an escape.
bool write_text(std::FILE* file, const void* context) {
  return std::fputs(static_cast<const std::string*>(context)->c_str(), file) >= 0;
}

// The commit the program was built from ("" when unknown).
const char* source_commit() { return AD_EXP_TPS_COMMIT; }

// The most memory the process has held at once (its peak resident size), in bytes.
long long peak_memory_bytes() {
  rusage usage{};
  // A failed query is recorded as the number -1, not as null. The peak belongs to the whole
  // process, so a later run in the same process reports at least the peak of an earlier one.
  if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024;  // Linux gives kilobytes
}

}  // namespace

// The top level has one key per line, nested objects stay on one line, and the text ends with a
// newline. Each append brings its own comma, and "files" comes last without one, so a key added
// after it must bring the comma too.
std::string run_record_json(const RunRecord& r) {
  std::string s = "{\n";
  s += "  \"program\": \"ad_exp_tps\",\n";
  s += "  \"version\": " + quoted(program_version()) + ",\n";
  const std::string commit = source_commit();
  s += "  \"commit\": " + (commit.empty() ? std::string("null") : quoted(commit)) + ",\n";
  // null marks the module; a program started without arguments gives the empty list [] instead.
  if (r.from_module) {
    s += "  \"command_line\": null,\n";
  } else {
    s += "  \"command_line\": [";
    for (std::size_t k = 0; k < r.command_line.size(); ++k)
      s += (k == 0 ? "" : ", ") + quoted(r.command_line[k]);
    s += "],\n";
  }
  s += "  \"arguments\": {\"n\": " + std::to_string(r.args.n) +
       ", \"sigma\": " + number(r.args.sigma) + ", \"stept\": " + number(r.args.stept) +
       ", \"tmax\": " + number(r.args.tmax) + "},\n";
  s += "  \"options\": " + options_object(r.options) + ",\n";
  // The name is looked up again from the options, not stored in the record, so it holds as long as
  // the run chose its row with the same three flags.
  s += "  \"time_scheme\": " + quoted(choose_scheme(r.options.rk4, r.options.nodal, uses_local_method(r.options.local)).name) + ",\n";
  s += "  \"threads\": " + std::to_string(r.threads) + ",\n";
  s += "  \"vector_form\": " + quoted(simd_form_name(simd_form())) + ",\n";
  s += "  \"condition_estimate\": " + number(r.condition) + ",\n";
  s += "  \"final\": {\"t\": " + number(r.result.t) + ", \"steps\": " + std::to_string(r.steps) +
       ", \"e_rms\": " + number(r.result.e_rms) + ", \"e_inf\": " + number(r.result.e_inf) +
       ", \"blown_up\": " + truth(r.blown_up) + ", \"inaccurate\": " + truth(r.inaccurate) + "},\n";
  s += "  \"wall_time_seconds\": " + number(r.wall_seconds) + ",\n";
  s += "  \"peak_memory_bytes\": " + std::to_string(peak_memory_bytes()) + ",\n";
  s += "  \"date\": " + quoted(utc_date()) + ",\n";
  s += "  \"files\": {";
  for (std::size_t k = 0; k < r.files.size(); ++k)
    s += (k == 0 ? "" : ", ") + quoted(r.files[k].first) + ": " + quoted(r.files[k].second);
  s += "}\n}\n";
  return s;
}

void save_run_record(const char* name, const std::string& text) {
  save_text_file(name, write_text, &text);
}

}  // namespace adv
