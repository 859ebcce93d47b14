#pragma once
// Boots a fresh game in this process with deterministic services, and steps it frame by frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "platform/headless/Headless.h"
#include "platform/headless/MemoryProfileStore.h"
#include "platform/net/FakeHttp.h"

namespace testing_support {

class GameFixture : public ::testing::Test {
 protected:
  platform::MemoryProfileStore profile;
  platform::ProfileStore* profileStore = &profile;  // the store the game uses; `profile` unless a test says
  platform::RecordingAudio audio;
  platform::FakeHttp http;
  platform::ScriptedWallClock clock;
  platform::FixedDeviceId device;
  platform::FixedReachability network;
  platform::RecordingAds ads;
  platform::RecordingPlugins plugins;
  platform::RecordingLinks links;
  std::unique_ptr<engine::Engine> eng;

  void install() {
    platform::Services::install(profileStore, &http, &audio, &ads, &plugins, &links, &device, &network);
    engine::WallClock::install(&clock);
    std::string err;
    ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  }
  // Boots the level (1 = the game level) from the real game data.
  void boot(int level = 1, uint64_t seed = 1) {
    install();
    engine::Log::setSink(nullptr);
    engine::Log::clear();
    eng = std::make_unique<engine::Engine>(VELMORA_DATA_DIR, seed);
    engine::LoadErrors errors;
    ASSERT_TRUE(eng->boot(level, errors)) << errors.joined();
    engine::Input::setScreen(540, 960, 0);
  }
  // One frame as the simulator runs it: fresh input, the step, the wall clock.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      engine::Input::beginFrame();
      eng->frame();
      clock.advance(1.0 / 60.0);
    }
  }
  // One frame in which the back key is released.
  void backKey() {
    engine::Input::beginFrame();
    engine::Input::pressBack();
    eng->frame();
    clock.advance(1.0 / 60.0);
  }
  engine::GameObject* obj(const std::string& name) { return eng->scene().find(name); }
  bool on(const std::string& name) {
    engine::GameObject* o = obj(name);
    return o && o->activeInHierarchy();
  }
  // A click on the named button, as the player's tap would land.
  bool click(const std::string& name) {
    std::string why;
    return engine::UI::clickByName(eng->scene(), name, why);
  }
  // Steps until cond() holds or maxFrames pass; returns whether it held.
  template <class F>
  bool stepUntil(F cond, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (cond()) return true;
      step();
    }
    return cond();
  }
  void TearDown() override {
    eng.reset();
    // A test that boots several times in a row starts each boot with empty recorders.
    plugins.calls.clear();
    plugins.queued.clear();
    ads.calls.clear();
    ads.created.clear();
    ads.video.loaded = false;
    ads.video.events.clear();
    links.opened.clear();
    engine::Registry::resetAll();
    engine::WallClock::install(nullptr);
    platform::Services::clear();
  }
};

}  // namespace testing_support
