// A bounded, seeded fuzz test of the argument reading: random mutations of
// the committed corpus (tests/fuzz_corpus/arguments.txt) in every position.
// Whatever the texts, parse_run_arguments either accepts values inside the
// working range or prints one message; it never crashes or hangs, and the
// sanitizer build checks it for undefined behaviour.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ad_exp_tps/arguments.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> texts =
      split_lines(read_file(std::string(SOURCE_DIR) + "/tests/fuzz_corpus/arguments.txt"));
  texts.push_back("");
  return texts;
}

std::string mutate(std::string text, std::mt19937_64& rng) {
  const std::string alphabet = "0123456789+-.eExXpPinfaINFA \t";
  const int edits = static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 4) {
      case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      case 2:
        if (at < text.size()) text[at] = static_cast<char>(rng() % 255 + 1);
        break;
      default: text.insert(at, std::to_string(static_cast<long long>(rng())));
    }
  }
  return text;
}

TEST(ArgumentsFuzz, AcceptsOnlyTheWorkingRangeAndNeverCrashes) {
  const std::uint64_t seed = 0x5eed2026;
  const std::vector<std::string> texts = corpus();
  ASSERT_GT(texts.size(), 20u);
  const ChildResult r = run_in_child([&] {
    std::mt19937_64 rng(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int iteration = 0; iteration < 200000 && std::chrono::steady_clock::now() < deadline;
         ++iteration) {
      std::string args[4];
      for (std::string& a : args) a = mutate(texts[rng() % texts.size()], rng);
      const char* argv[] = {"ad_exp_tps", args[0].c_str(), args[1].c_str(), args[2].c_str(),
                            args[3].c_str()};
      RunArguments out{};
      const int argc = rng() % 50 == 0 ? static_cast<int>(rng() % 5) : 5;
      if (!parse_run_arguments(argc, argv, &out)) continue;
      const bool in_range = argc == 5 && out.n >= kMinNodesPerSide && out.n <= kMaxNodesPerSide &&
                            time_loop_ends(out.stept, out.tmax) &&
                            !(out.tmax > 0 && std::isinf(out.tmax));
      if (!in_range) {
        std::fprintf(stderr, "accepted out of range: '%s' '%s' '%s' '%s'\n", args[0].c_str(),
                     args[1].c_str(), args[2].c_str(), args[3].c_str());
        _exit(2);
      }
    }
  });
  EXPECT_EQ(r.status, 0) << "seed " << seed << ": " << r.err;
  // Every refusal is one "ERROR:  " line and an empty line.
  for (const std::string& line : split_lines(r.out)) {
    ASSERT_TRUE(line.empty() || line.rfind("ERROR:  ", 0) == 0) << "seed " << seed << ": " << line;
  }
}

}  // namespace
