#pragma once
// A bare scene of objects a test builds by hand, over a profile store that outlives reboots.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Audio.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "platform/Platform.h"
#include "platform/headless/MemoryProfileStore.h"

namespace testing_support {

class SceneFixture : public ::testing::Test {
 protected:
  platform::MemoryProfileStore profile;
  std::unique_ptr<engine::Scene> scene;

  void SetUp() override {
    platform::Services::profile = &profile;
    engine::Log::setSink(nullptr);
  }
  void TearDown() override {
    scene.reset();
    engine::Level::setActiveScene(nullptr);
    resetClassState();
    platform::Services::clear();
  }
  // An empty scene, active, as at a fresh start of the game (the profile is kept).
  void freshScene() {
    scene.reset();
    resetClassState();
    scene = std::make_unique<engine::Scene>();
    engine::Level::setActiveScene(scene.get());
  }

 private:
  static void resetClassState() {
    engine::Registry::resetAll();
    engine::Time::resetStatics();
    engine::AudioListener::resetStatics();
    engine::Log::clear();
  }
};

}  // namespace testing_support
