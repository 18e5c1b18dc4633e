// Several progress observers on one run: the run holds one ProgressObserver,
// and a chain passes each call on to every observer added to it, in the
// order they were added.
#pragma once

#include "advection/run.h"

namespace adv {

constexpr int kMaxChainedObservers = 8;

struct ObserverChain {
  ProgressObserver links[kMaxChainedObservers];
  int count = 0;
};

// Adds `observer` at the end of the chain; one without callbacks is skipped.
// More than kMaxChainedObservers is a programming error (assert).
void chain_observer(ObserverChain* chain, ProgressObserver observer);

// The observer to put into Run::progress: notify calls every link's notify
// (each of them, even after one has asked to stop) and asks to end the loop
// when any of them did; each_state calls every link's each_state. The chain
// must outlive the run's time loop.
[[nodiscard]] ProgressObserver chained_observers(ObserverChain* chain);

}  // namespace adv
