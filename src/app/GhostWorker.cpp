#include "app/GhostWorker.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/GhostStream.h"
#include "app/Help.h"
#include "app/ReplayPlay.h"
#include "engine/Animation.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "track/GameScript.h"

namespace app::ghost {

namespace {

Sample sampleNow(long step) {
  Sample s;
  s.step = step;
  s.distance = velmora::GameScript::currentDistanceTravelled;
  const engine::GameObject* m = runnerModel();
  if (!m) {
    s.shown = false;
    return s;
  }
  s.position = m->position();
  s.rotation = m->rotation();
  s.model = m->renderer().model;
  s.shown = m->activeInHierarchy() && m->renderer().enabled;
  s.r = m->renderer().color.r;
  s.g = m->renderer().color.g;
  s.b = m->renderer().color.b;
  const engine::AnimationPlayer* player = nullptr;
  for (const engine::GameObject* o = m; o && !player; o = o->parent()) player = o->animation();
  if (player && player->isPlayingAny()) {
    s.clip = player->current();
    s.clipTime = player->currentTime();
    s.clipLength = player->length(player->current());
  }
  return s;
}

bool put(const std::string& line) { return std::fwrite(line.data(), 1, line.size(), stdout) == line.size(); }

}  // namespace

int workerMain(const std::vector<std::string>& args) {
  std::string file, dataDir = defaultDataDir();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data" && i + 1 < args.size()) dataDir = args[++i];
    else if (file.empty()) file = args[i];
    else {
      std::cerr << "usage: velmora --ghost-worker FILE [--data DIR]\n";
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << "usage: velmora --ghost-worker FILE [--data DIR]\n";
    return 2;
  }
  // The reader gone is the end of the work, not a crash.
  std::signal(SIGPIPE, SIG_IGN);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  replay::Replay r;
  std::string err;
  if (!replay::loadForPlay(file, dataDir, r, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 2;
  }
  if (!r.runStart) {
    std::cerr << "velmora: " << file << ": the replay holds no run\n";
    return 2;
  }
  replay::Playback play;
  if (!play.start(r, dataDir, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 1;
  }
  const long last = replay::framesOf(r), start = static_cast<long>(*r.runStart);
  RunSteps steps;  // from the boot: a window's run begins in the replay's first step
  steps.reset();
  bool racing = false;
  // The runner never goes back along the street but to the capture cut-scene's stage: there
  // the ghost is caught, and it is no longer drawn; its place stays where it was.
  std::optional<engine::Vec3> furthest;
  for (long f = 1; f <= last; ++f) {
    if (!play.step(f, err)) {
      std::cerr << "velmora: " << file << ": " << err << "\n";
      break;
    }
    const bool runStep = steps.afterFrame();
    if (f == start && steps.started()) {
      racing = true;
      if (!put(encodeHello(play.runtime().engine().seed()))) return 0;
    } else if (racing && (steps.ended() || steps.started())) {
      break;
    }
    if (racing && runStep) {
      Sample now = sampleNow(steps.step());
      if (furthest && now.position.z < furthest->z) {
        now.position = *furthest;
        now.shown = false;
      } else {
        furthest = now.position;
      }
      if (!put(encodeSample(now))) return 0;
    }
    // Flushed at the run's start, so that the game hears of it at once; then in large pieces.
    if (f == start) std::fflush(stdout);
    if (play.runtime().engine().quitRequested()) break;
  }
  put(kEndLine);
  std::fflush(stdout);
  return racing ? 0 : 1;
}

}  // namespace app::ghost
