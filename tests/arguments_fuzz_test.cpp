// A bounded, seeded fuzz test of the argument reading: random mutations of
// the committed corpus (tests/fuzz_corpus/arguments.txt) in every position,
// a fixed number of them. Each is held against a plain statement of the
// working range written here on its own: nothing inside it is refused,
// nothing outside it accepted, and what is accepted is what strtol and strtod
// read. None crashes or hangs (the child runs under a time limit), and the
// sanitizer build checks it for undefined behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ad_exp_tps/arguments.h"
#include "tests/test_support.h"

using namespace adv;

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

// The working range of a run, as a user would state it: four arguments; n
// (its leading integer, saturated to int) from 3 to 215; and when tmax > 0,
// a finite tmax and a finite stept > 0 that moves the time on everywhere
// below tmax. The largest t below tmax has the widest spacing, and of it and
// its neighbour below one has an even last digit, which a tie does not move:
// stept must move both.
struct Expected {
  bool accepted;
  RunArguments args;
};

Expected working_range(int argc, const char* const* argv) {
  if (argc != 5) return Expected{false, {}};
  const long long wide = std::strtoll(argv[1], nullptr, 10);
  const int n = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : static_cast<int>(wide);
  const RunArguments args{n, std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                          std::strtod(argv[4], nullptr)};
  bool accepted = args.n >= 3 && args.n <= 215;
  if (args.tmax > 0.0) {
    const double below = std::nextafter(args.tmax, 0.0);
    const double next_below = std::nextafter(below, 0.0);
    accepted = accepted && std::isfinite(args.tmax) && std::isfinite(args.stept) &&
               args.stept > 0.0 && below + args.stept > below &&
               next_below + args.stept > next_below && args.tmax / args.stept <= 1e9;
  }
  return Expected{accepted, args};
}

constexpr int kInputs = 60000;

TEST(ArgumentsFuzz, AcceptsExactlyTheWorkingRange) {
  const std::uint64_t seed = 0x5eed2026;
  const std::vector<std::string> texts = corpus();
  ASSERT_GT(texts.size(), 20u);
  const ChildResult r = run_in_child(
      [&] {
        std::mt19937_64 rng(seed);
        long accepted = 0;
        long miscounted = 0;  // argc other than 5: the usage message
        for (int input = 0; input < kInputs; ++input) {
          std::string args[4];
          for (std::string& a : args) a = mutate(texts[rng() % texts.size()], rng);
          const char* argv[] = {"ad_exp_tps", args[0].c_str(), args[1].c_str(), args[2].c_str(),
                                args[3].c_str()};
          const int argc = rng() % 50 == 0 ? static_cast<int>(rng() % 5) : 5;
          const Expected expected = working_range(argc, argv);
          RunArguments out{};
          const bool got = read_run_arguments(argc, argv, &out);
          const RunArguments& e = expected.args;
          const bool same = got == expected.accepted &&
                            (!got || (out.n == e.n && bits_of(out.sigma) == bits_of(e.sigma) &&
                                      bits_of(out.stept) == bits_of(e.stept) &&
                                      bits_of(out.tmax) == bits_of(e.tmax)));
          if (!same) {
            std::fprintf(stderr, "input %d (argc %d): '%s' '%s' '%s' '%s' %s\n", input, argc,
                         args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                         got ? "accepted" : "refused");
            std::fflush(nullptr);
            _exit(2);
          }
          accepted += got ? 1 : 0;
          miscounted += argc != 5 ? 1 : 0;
        }
        std::fflush(stderr);
        std::printf("%ld %ld %ld\n", accepted, kInputs - accepted, miscounted);
      },
      0, 60);
  ASSERT_EQ(r.status, 0) << "seed " << seed << ": " << r.err;
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_FALSE(lines.empty());
  long accepted = 0;
  long refused = 0;
  long miscounted = 0;
  ASSERT_EQ(std::sscanf(lines.back().c_str(), "%ld %ld %ld", &accepted, &refused, &miscounted), 3)
      << r.out;
  lines.pop_back();
  // Both directions were tried. A wrong count printed the usage message and
  // an empty line on stdout; every other refusal one line on stderr.
  EXPECT_GT(accepted, kInputs / 100);
  EXPECT_GT(refused, kInputs / 100);
  EXPECT_GT(miscounted, 0);
  ASSERT_EQ(lines.size(), 2u * static_cast<size_t>(miscounted)) << "seed " << seed;
  for (size_t k = 0; k < lines.size(); k += 2) {
    ASSERT_EQ(lines[k], "ERROR:  requiere  <n> <sigma> <stept> <tmax>") << "seed " << seed;
    ASSERT_EQ(lines[k + 1], "") << "seed " << seed;
  }
  const std::vector<std::string> messages = split_lines(r.err);
  ASSERT_EQ(messages.size(), static_cast<size_t>(refused - miscounted)) << "seed " << seed;
  for (const std::string& message : messages)
    ASSERT_EQ(message.rfind("ad_exp_tps: <", 0), 0u) << "seed " << seed << ": " << message;
}

}  // namespace
