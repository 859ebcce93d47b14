#pragma once
// The frame loop at a fixed 60 steps per second: one call of frame() is one step of the game
// clock, whatever the display does. Owns the level being played.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Level.h"
#include "engine/Scene.h"

namespace platform {
struct PluginMessage;
}

namespace engine {

class Engine {
 public:
  explicit Engine(std::string dataDir, uint64_t seed = 1);
  ~Engine();
  static Engine* current() { return current_; }

  // Restores every class-wide field, seeds the random generator, loads clips and the level.
  bool boot(int level, LoadErrors& errors);
  // One fixed step: clock, network poll, component steps, routines, then any level change.
  void frame();
  void focusChanged(bool focused);

  Scene& scene() { return *scene_; }
  int level() const { return level_; }
  uint64_t frames() const { return frames_; }
  bool quitRequested() const { return quit_; }
  const std::string& dataDir() const { return dataDir_; }
  // Set when a level failed to load during play: the game stops with this message.
  const std::string& fatalError() const { return fatal_; }

  static void LoadLevel(int index);  // at the end of this frame
  static void Quit();

  // The windowed game lays a new street every launch and every run: with fresh seeds on, boot
  // and each run start draw a new seed (logged as "seed N"). Off (the default, and always in
  // the simulator) the seed given at construction holds and every launch plays the same.
  void setFreshSeeds(bool on) { freshSeeds_ = on; }
  uint64_t seed() const { return seed_; }
  // Called when a run starts; applies the queued seed if there is one (a replay gives the seed
  // its run was played on), else draws a new one when fresh seeds are on. True when the run has
  // a seed of its own: the road already laid came from another one, and is laid again.
  static bool reseedForRun();
  static void queueRunSeed(uint64_t s) {
    if (current_) current_->queuedSeed_ = s, current_->seedQueued_ = true;
  }
  static bool runSeedQueued() { return current_ && current_->seedQueued_; }

 private:
  bool loadNow(int index, LoadErrors& errors);
  void deliver(const platform::PluginMessage& m);  // to the named object's components
  static inline Engine* current_ = nullptr;
  std::string dataDir_;
  uint64_t seed_;
  bool freshSeeds_ = false;
  bool seedQueued_ = false;
  uint64_t queuedSeed_ = 0;
  void drawSeed();
  std::unique_ptr<Scene> scene_;
  int level_ = -1;
  int pendingLevel_ = -1;
  bool quit_ = false;
  uint64_t frames_ = 0;
  std::string fatal_;
};

}  // namespace engine
