// The node options through the executable: a recorded run per node set and
// domain at one and eight threads, --nodes grid as the default run, every
// scheme on every set, and the refusal of a set with two nodes too close.
#include "ad_exp_tps/node_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "varios1/allocation.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const std::string kGolden = std::string(SOURCE_DIR) + "/tests/golden/";
const std::vector<std::string> kDataFiles = {"numerica",     "numericat",     "real",
                                             "realnumerica", "realnumericat", "realt"};

struct RecordedRun {
  const char* name;  // also the directory under tests/golden/nodes/
  std::vector<std::string> args;
};

class NodeSetRun : public testing::TestWithParam<RecordedRun> {};

// Transcript, notes and all six files byte for byte; the jittered nodes the
// same at one and at eight threads.
TEST_P(NodeSetRun, TranscriptNotesAndFilesAreUnchanged) {
  const RecordedRun& run = GetParam();
  for (const char* threads : {"1", "8"})
    expect_recorded_run(kProgram, run.args, kGolden + "nodes/" + run.name + "/", threads);
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, NodeSetRun,
    testing::Values(
        RecordedRun{"Halton", {"--nodes", "halton", "7", "0.05", "0.01", "0.05"}},
        RecordedRun{"JitterSeed7",
                    {"--nodes", "jitter", "--seed", "7", "--jitter", "0.3", "8", "0.05", "0.01",
                     "0.05"}},
        RecordedRun{"GridDisc", {"--domain", "disc", "8", "0.05", "0.01", "0.05"}},
        RecordedRun{"HaltonDiscRk4",
                    {"--rk4", "--nodes", "halton", "--domain", "disc", "9", "0.05", "0.01",
                     "0.05"}}),
    [](const testing::TestParamInfo<RecordedRun>& p) { return std::string(p.param.name); });

// --nodes grid is the run without options, bit for bit; only the notes are new.
TEST(NodeOptions, GridIsTheDefaultRun) {
  const std::string golden = kGolden + "7_0.05_0.01_0.05/";
  TempDir dir;
  const ChildResult r = run_program(kProgram, {"--nodes", "grid", "--domain=square", "7", "0.05",
                                               "0.01", "0.05"},
                                    dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "ad_exp_tps: scheme forward Euler, solve exact, kernel tps4\n"
            "ad_exp_tps: nodes grid on the square, N = 49 (25 interior, 24 boundary), fill "
            "distance 0.1179, separation 0.1667\n");
  EXPECT_EQ(r.out, read_file(golden + "transcript"));
  for (const std::string& file : kDataFiles)
    EXPECT_EQ(read_file(dir.file(file)), read_file(golden + file)) << file;
}

// The run of scheme, set and flow options at n = 8 ends complete, not blown
// up, with the node note; so does its probe (with its node count), except
// for another kernel.
void expect_complete_run(const std::vector<std::string>& scheme,
                         const std::vector<std::string>& set,
                         const std::vector<std::string>& flow) {
  std::vector<std::string> args = scheme;
  args.insert(args.end(), set.begin(), set.end());
  args.insert(args.end(), flow.begin(), flow.end());
  std::string label;
  for (const std::string& a : args) label += a + " ";
  SCOPED_TRACE(label);
  std::vector<std::string> run = args;
  run.insert(run.end(), {"8", "0.05", "0.01", "0.05"});
  TempDir dir;
  const ChildResult r = run_program(kProgram, run, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
  EXPECT_EQ(r.err.find("blown up"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ad_exp_tps: nodes "), std::string::npos);
  if (!scheme.empty() && scheme[0] == "--kernel") return;
  std::vector<std::string> probe = args;
  probe.insert(probe.end(), {"--stability", "8", "0.05", "0.01", "0.5"});
  const ChildResult p = run_program(kProgram, probe, dir.path());
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.out.find("growth per step"), std::string::npos) << p.out;
  // The probe's report counts the run's nodes.
  const std::string::size_type total = r.out.find("total(nxn) =");
  ASSERT_NE(total, std::string::npos);
  const std::string nodes = r.out.substr(total + 12, r.out.find('\n', total) - total - 12);
  EXPECT_NE(p.out.find("(N = " + nodes + ")"), std::string::npos) << p.out;
}

// Every scheme and solve, and the probe, on every set and domain with every
// flow and boundary: a complete run, not blown up, the note on stderr.
TEST(NodeOptions, EverySchemeOnEverySet) {
  const std::vector<std::vector<std::string>> schemes = {
      {}, {"--rk4"}, {"--fast"}, {"--nodal"}, {"--nodal", "--rk4"}, {"--kernel", "tps6"},
      {"--kernel", "mq", "--shape", "0.3"}, {"--stencil", "13", "--degree", "2"},
      {"--stencil", "13", "--degree", "2", "--rk4"}};
  const std::vector<std::vector<std::string>> sets = {
      {"--nodes", "halton"},
      {"--nodes", "jitter", "--seed", "3"},
      {"--domain", "disc"},
      {"--nodes", "halton", "--domain", "disc"},
      {"--nodes", "jitter", "--domain", "disc"}};
  const std::vector<std::vector<std::string>> flows = {
      {},
      {"--flow", "rotation"},
      {"--flow", "swirl", "--initial", "cosine-bell"},
      {"--boundary", "inflow"},
      {"--flow", "rotation", "--boundary", "inflow"}};
  for (const auto& scheme : schemes) {
    for (const auto& set : sets) {
      for (const auto& flow : flows) expect_complete_run(scheme, set, flow);
    }
  }
}

// The run record names the node set, the jitter's fraction and seed, and
// the cut's points.
TEST(NodeOptions, RecordNamesTheNodeSet) {
  TempDir dir;
  const ChildResult r = run_program(kProgram,
                                    {"--record", "--nodes", "jitter", "--seed", "7", "--domain",
                                     "disc", "--diagonal", "5", "8", "0.05", "0.01", "0.05"},
                                    dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string record = read_file(dir.file("run.json"));
  EXPECT_NE(record.find("\"nodes\": {\"set\": \"jitter\", \"domain\": \"disc\", \"jitter\": "
                        "0.25, \"seed\": 7}, \"diagonal\": 5"),
            std::string::npos)
      << record;
}

// A set whose interior node 1 sits 1e-12 from node 0: refused with its
// distance, the mesh given back.
void crowd_two_nodes(Mesh* mesh, const NodeParameters& /*parameters*/) {
  mesh->x[1] = mesh->x[0] + 1e-12;
  mesh->y[1] = mesh->y[0];
}
const NodeSet kCrowdedNodes = {"crowded", crowd_two_nodes, false};

TEST(NodeOptions, NodesTooCloseAreRefused) {
  NodeChoice choice;
  choice.set = &kCrowdedNodes;
  choice.given = true;
  Mesh mesh{};
  NodeSpacing spacing{};
  char reason[512];
  EXPECT_FALSE(make_run_nodes(choice, 6, &mesh, &spacing, reason, sizeof reason));
  EXPECT_EQ(mesh.x, nullptr);
  EXPECT_STREQ(reason,
               "nodes crowded on the square: two nodes are 1e-12 apart, closer than 1e-08 of the "
               "spacing h = 0.2: their collocation rows cannot be told apart");
  choice.set = &kGridNodes;
  ASSERT_TRUE(make_run_nodes(choice, 6, &mesh, &spacing, reason, sizeof reason));
  EXPECT_DOUBLE_EQ(spacing.separation, 0.2);
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
}

}  // namespace
