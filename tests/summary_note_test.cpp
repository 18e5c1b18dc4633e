#include "ad_exp_tps/summary_note.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

// The value after "name = " in text, as the double it reads.
double value_after(const std::string& text, const std::string& name) {
  const size_t at = text.find(name + " = ");
  EXPECT_NE(at, std::string::npos) << name << " in " << text;
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + name.size() + 3, nullptr);
}

// --summary with each kind of option: the standard output, the data files and
// the lines before stay those of the run without it; one line is added last,
// naming the run note's choices, with numbers that round to the summary's.
TEST(SummaryNote, AddsOneExactLineAndChangesNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* ran;
  };
  const Case cases[] = {
      {"ForwardEuler", {}, "scheme forward Euler, solve exact, kernel tps4"},
      {"Rk4Multiquadric", {"--rk4", "--kernel", "mq", "--shape", "0.2"},
       "scheme RK4, solve exact, kernel mq, shape 0.2"},
      {"FastTps6", {"--fast", "--kernel=tps6"}, "scheme forward Euler, solve fast, kernel tps6"},
      {"NodalRk4", {"--nodal", "--rk4"}, "scheme RK4, solve nodal, kernel tps4"},
      {"BlownUp", {}, "scheme forward Euler, solve exact, kernel tps4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> numbers = {"10", "0.01", "0.01", "0.1"};
    if (std::string(c.name) == "BlownUp") numbers = {"10", "0.01", "0.1", "3"};
    std::vector<std::string> plain = c.options;
    plain.insert(plain.end(), numbers.begin(), numbers.end());
    std::vector<std::string> with_note = plain;
    with_note.insert(with_note.begin(), "--summary");
    TempDir plain_dir;
    TempDir note_dir;
    const ChildResult reference = run_program(kProgram, plain, plain_dir.path());
    const ChildResult r = run_program(kProgram, with_note, note_dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, reference.out);
    for (const char* file : {"numerica", "realnumericat"})
      EXPECT_EQ(read_file(note_dir.file(file)), read_file(plain_dir.file(file))) << file;

    std::vector<std::string> err = split_lines(r.err);
    ASSERT_FALSE(err.empty());
    const std::string note = err.back();
    err.pop_back();
    std::vector<std::string> before = split_lines(reference.err);
    if (c.options.empty()) before.insert(before.begin(), std::string("ad_exp_tps: ") + c.ran);
    EXPECT_EQ(err, before);
    EXPECT_EQ(note.rfind(std::string("ad_exp_tps: summary: ") + c.ran + "; t = ", 0), 0u) << note;

    // The summary's lines are the note's numbers at six decimals.
    const std::vector<std::string> out = split_lines(r.out);
    ASSERT_GE(out.size(), 3u);
    char rms[128];
    char inf[128];
    const double t = value_after(note, "t");
    std::snprintf(rms, sizeof rms, "t=%f, e_rms       = %f", t, value_after(note, "e_rms"));
    std::snprintf(inf, sizeof inf, "t=%f, e_inf       = %f", t, value_after(note, "e_inf"));
    EXPECT_EQ(out[out.size() - 3], rms);
    EXPECT_EQ(out[out.size() - 2], inf);
  }
}

}  // namespace
