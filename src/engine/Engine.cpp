#include "engine/Engine.h"

#include <chrono>
#include <random>
#include <string>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "platform/Platform.h"

namespace engine {

Engine::Engine(std::string dataDir, uint64_t seed) : dataDir_(std::move(dataDir)), seed_(seed) {
  current_ = this;
  scene_ = std::make_unique<Scene>();
}

Engine::~Engine() {
  Routines::resetStatics();
  if (scene_) scene_->unload();
  scene_.reset();
  Level::setActiveScene(nullptr);
  if (current_ == this) current_ = nullptr;
}

bool Engine::boot(int level, LoadErrors& errors) {
  Routines::resetStatics();
  if (scene_) scene_->unload();
  scene_ = std::make_unique<Scene>();  // old components go before the statics are restored
  Registry::resetAll();
  if (freshSeeds_) drawSeed();
  Random::seed(seed_);
  Level::setDataDir(dataDir_);
  if (!Level::loadClips(dataDir_, errors)) return false;
  return loadNow(level, errors);
}

bool Engine::loadNow(int index, LoadErrors& errors) {
  Routines::resetStatics();
  if (scene_) scene_->unload();
  scene_ = std::make_unique<Scene>();
  Level::setActiveScene(scene_.get());
  if (!Level::load(dataDir_, index, *scene_, errors)) return false;
  level_ = index;
  scene_->setUpNew();
  return true;
}

void Engine::frame() {
  ++frames_;
  if (platform::Services::http) platform::Services::http->poll();
  if (platform::Services::ads) platform::Services::ads->poll();
  Overlay::claimEdges();
  // Under a full-screen ad the level waits, its clock stopped, as a phone's game does while an
  // ad's screen is in front of it; the ad itself goes on (it is polled above).
  if (Overlay::covers) return;
  Time::advance();
  if (platform::Services::plugins)
    for (const platform::PluginMessage& m : platform::Services::plugins->takeMessages()) deliver(m);
  scene_->step(Time::deltaTime());
  Routines::step();
  if (pendingLevel_ >= 0) {
    int idx = pendingLevel_;
    pendingLevel_ = -1;
    LoadErrors errors;
    if (!loadNow(idx, errors)) {
      fatal_ = "level " + std::to_string(idx) + " could not be loaded:\n" + errors.joined();
      Log::line(fatal_);
      quit_ = true;
    }
  }
}

void Engine::deliver(const platform::PluginMessage& m) {
  GameObject* o = scene_->find(m.object);
  if (!o) {
    Log::line("message " + m.method + " for a missing object \"" + m.object + "\" dropped");
    return;
  }
  // A copy: a handler may add components to the object.
  const std::vector<Component*> targets = o->components();
  for (Component* c : targets) c->onMessage(m.method, m.arg);
}

void Engine::drawSeed() {
  std::random_device rd;
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // random_device may be deterministic on some systems: the clock keeps launches apart.
  seed_ = ((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ now * 0x9E3779B97F4A7C15ull) & 0x7fffffffffffffffull;
  Log::line("seed " + std::to_string(seed_));
}

bool Engine::reseedForRun() {
  if (!current_) return false;
  if (current_->seedQueued_) {
    current_->seedQueued_ = false;
    current_->seed_ = current_->queuedSeed_;
    Log::line("seed " + std::to_string(current_->seed_));
  } else if (current_->freshSeeds_) {
    current_->drawSeed();
  } else {
    return false;
  }
  Random::seed(current_->seed_);
  return true;
}

void Engine::focusChanged(bool focused) { scene_->focusChanged(focused); }

void Engine::LoadLevel(int index) {
  if (current_) current_->pendingLevel_ = index;
}

void Engine::Quit() {
  if (current_) current_->quit_ = true;
}

}  // namespace engine
