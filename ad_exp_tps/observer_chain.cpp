/*
 * Lets several observers stand where the run takes one: chain_observer collects them,
 * chained_observers wraps the chain as a single observer whose context is the chain's address, so
 * the chain must outlive it.
 */
#include "ad_exp_tps/observer_chain.h"

#include <cassert>

namespace adv {

namespace {

bool notify_all(void* context, double t, const double* values) {
  const ObserverChain& chain = *static_cast<const ObserverChain*>(context);
  bool go_on = true;
  for (int k = 0; k < chain.count; ++k) {
    const ProgressObserver& link = chain.links[k];
    // A false from one link does not stop the loop: with three links and the second refusing, the
    // third is still notified.
    if (link.notify != nullptr && !link.notify(link.context, t, values)) go_on = false;
  }
  return go_on;
}

void each_state_all(void* context, const LoopState& state) {
  const ObserverChain& chain = *static_cast<const ObserverChain*>(context);
  for (int k = 0; k < chain.count; ++k) {
    const ProgressObserver& link = chain.links[k];
    if (link.each_state != nullptr) link.each_state(link.context, state);
  }
}

}  // namespace

void chain_observer(ObserverChain* chain, ProgressObserver observer) {
  if (observer.notify == nullptr && observer.each_state == nullptr) return;
  assert(chain->count < kMaxChainedObservers);
  chain->links[chain->count++] = observer;
}

ProgressObserver chained_observers(ObserverChain* chain) {
  return ProgressObserver{notify_all, chain, each_state_all};
}

}  // namespace adv
