#pragma once
// The ghost's world: this program started as "velmora --ghost-worker FILE [--data DIR]" plays
// the replay headless, in a process of its own (the game's state is process-wide), through
// the same playback as the verifier, and writes the ghost stream (GhostStream.h) of the
// replay's run to its standard output. It stops when the run is over, when the replay ends or
// when the reader goes away.
#include <string>
#include <vector>

namespace app::ghost {

int workerMain(const std::vector<std::string>& args);

}  // namespace app::ghost
