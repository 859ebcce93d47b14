#pragma once
// Servers opening one new SQLite file together meet locks that SQLite does not wait for by
// itself (turning the log on, reading a log another is making): the opening steps are tried
// again for a while, by every store that keeps a file.
#include <chrono>
#include <thread>

#include "server/ScoreStore.h"

namespace server {

// Runs `steps` until they pass; a StoreError that `locked` says is such a lock is tried again,
// up to about five seconds, anything else is thrown at once.
template <class Steps, class Locked>
void openWhileLocked(Steps steps, Locked locked) {
  for (int attempt = 0;; ++attempt) {
    try {
      steps();
      return;
    } catch (const StoreError& e) {
      if (!locked(e) || attempt >= 200) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
}

}  // namespace server
