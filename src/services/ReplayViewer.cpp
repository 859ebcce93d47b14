#include "services/ReplayViewer.h"

#include "engine/Log.h"
#include "engine/Registry.h"

namespace velmora {

VELMORA_STATIC(ReplayViewer, lastRun);
VELMORA_STATIC(ReplayViewer, lastWatched);
VELMORA_STATIC_OP(ReplayViewer, watchLastRun);

void ReplayViewer::watchLastRun() {
  if (lastRun.empty()) {
    engine::Log::line("no replay of this run is kept");
    return;
  }
  watch(lastRun);
}

void ReplayViewer::watch(const std::string& file) {
  lastWatched = file;
  engine::Log::line("watch replay " + file);
  if (opener && !opener(file)) engine::Log::line("the replay viewer cannot be started");
}

}  // namespace velmora
