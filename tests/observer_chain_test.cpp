#include "ad_exp_tps/observer_chain.h"

#include <gtest/gtest.h>

#include <string>

using namespace adv;

namespace {

// A link that writes its letter into a shared log at each call and answers
// notify with `go_on`.
struct Link {
  std::string* log;
  char letter;
  bool go_on;
};

bool link_notify(void* context, double, const double*) {
  const Link& link = *static_cast<Link*>(context);
  *link.log += link.letter;
  return link.go_on;
}

void link_state(void* context, const LoopState&) {
  const Link& link = *static_cast<Link*>(context);
  *link.log += static_cast<char>(link.letter - 'a' + 'A');
}

struct ChainCase {
  const char* name;
  bool go_on[3];
  bool chain_goes_on;
};

class ObserverChainCalls : public testing::TestWithParam<ChainCase> {};

// Every link is called, in order, whatever an earlier one answered; the
// chain asks to stop when any link did; a link without callbacks is skipped
// and one with only each_state is not asked by notify.
TEST_P(ObserverChainCalls, EveryLinkInOrder) {
  const ChainCase& c = GetParam();
  std::string log;
  Link a{&log, 'a', c.go_on[0]}, b{&log, 'b', c.go_on[1]}, d{&log, 'd', c.go_on[2]};
  ObserverChain chain;
  chain_observer(&chain, ProgressObserver{link_notify, &a, link_state});
  chain_observer(&chain, ProgressObserver{});
  chain_observer(&chain, ProgressObserver{link_notify, &b});
  chain_observer(&chain, ProgressObserver{nullptr, &d, link_state});
  chain_observer(&chain, ProgressObserver{link_notify, &d});
  EXPECT_EQ(chain.count, 4);
  const ProgressObserver all = chained_observers(&chain);
  const double values[1] = {0.0};
  EXPECT_EQ(all.notify(all.context, 0.0, values), c.chain_goes_on);
  EXPECT_EQ(log, "abd");
  all.each_state(all.context, LoopState{0, 0.0, values, 1, false, false});
  EXPECT_EQ(log, "abdAD");
}

INSTANTIATE_TEST_SUITE_P(Answers, ObserverChainCalls,
                         testing::Values(ChainCase{"AllGoOn", {true, true, true}, true},
                                         ChainCase{"FirstStops", {false, true, true}, false},
                                         ChainCase{"LastStops", {true, true, false}, false},
                                         ChainCase{"AllStop", {false, false, false}, false}),
                         [](const testing::TestParamInfo<ChainCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
