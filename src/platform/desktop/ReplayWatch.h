#pragma once
// Watching a replay in the window: the game plays the replay's inputs at real speed and draws
// every step as it was played. P or Space pauses, 1 / 2 / 4 set the speed, Escape leaves.
#include "app/App.h"

namespace desktop {

int watchReplay(const app::Options& options);

}  // namespace desktop
