// The sound setting, the pick-up and pass sound players and the screen flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "platform/headless/Headless.h"
#include "presentation/CameraScript.h"
#include "presentation/CollectibleSoundManager.h"
#include "presentation/CrashEffectScript.h"
#include "presentation/ObstacleSoundManager.h"
#include "presentation/SoundManager.h"
#include "runner/PlayerController.h"
#include "support/SceneFixture.h"

using namespace velmora;

namespace {

// A scene with the sound objects only; the profile store outlives reboots.
class SoundTest : public testing_support::SceneFixture {
 protected:
  platform::RecordingAudio audio;
  // These pointers refer to objects of the current scene and are set again by each boot(); one
  // kept from before a reboot must not be used.
  engine::GameObject* settings = nullptr;
  engine::GameObject* onIcon = nullptr;
  engine::GameObject* offIcon = nullptr;
  engine::AudioSource* music = nullptr;

  // The recorder goes in after the base set-up, so it is the audio service in force whatever the
  // base has installed.
  void SetUp() override {
    SceneFixture::SetUp();
    platform::Services::audio = &audio;
  }
  // Static members outlive the scene and would leak into the next test. The camera's source in
  // particular would keep pointing at an object of the old scene.
  void TearDown() override {
    SceneFixture::TearDown();
    CameraScript::audioSource = nullptr;
    PlayerController::state = CharacterState::Run;
    PlayerController::reviving = false;
  }

  template <class T>
  T& add(engine::GameObject& o) {
    // The scene takes ownership of the component. The downcast is sound because the object was
    // created as a T in the same expression.
    return static_cast<T&>(scene->add(o, std::make_unique<T>(), "component"));
  }
  engine::GameObject& icon(const char* name, const char* op, engine::GameObject& parent) {
    engine::GameObject& o = scene->create(name, &parent);
    add<engine::UIButton>(o).onClickOps = {op};
    return o;
  }

  // Builds a new scene and leaves the profile alone, so calling it twice in a test acts as a
  // restart of the game. Each component gets its fields before setUpNew() runs, which is the point
  // where the new objects are set up.
  void boot() {
    freshScene();

    settings = &scene->create("SoundSettings");
    // Away from the origin, so that an icon merely left at a default world position does not pass
    // for shown.
    settings->setLocalPosition({-56, -56, 0});
    auto& sm = add<SoundManager>(*settings);
    onIcon = &icon("SoundOnIcon", "SoundManager.soundOnClicked", *settings);
    offIcon = &icon("SoundOffIcon", "SoundManager.soundOffClicked", *settings);
    sm.soundOn = onIcon;
    sm.soundOff = offIcon;

    engine::GameObject& cam = scene->create("Camera");
    music = &cam.addAudio();
    music->clip = "music";
    music->loop = true;
    CameraScript::audioSource = music;  // as the camera hands it over

    engine::GameObject& pick = scene->create("CollectibleSounds");
    pick.addAudio();
    // The position in the list is the sound's number: the players look clips up by their SOUND_
    // constants.
    add<CollectibleSoundManager>(pick).audioClip = {"coin", "magnet"};
    engine::GameObject& pass = scene->create("ObstacleSounds");
    pass.addAudio();
    add<ObstacleSoundManager>(pass).audioClip = {"bus_pass", "truck_pass", "car_pass", "obstacle_pass"};

    engine::GameObject& flash = scene->create("CrashFlash");
    add<engine::UISprite>(flash);
    auto& fade = add<engine::TweenAlpha>(flash);
    fade.from = 1;
    fade.to = 0;
    fade.duration = 0.5f;
    // The fade follows the game clock, so its half second is counted in scaled time.
    fade.ignoreTimeScale = false;
    add<CrashEffectScript>(flash);

    scene->setUpNew();
  }
  // The clock advances before the scene steps, so each step receives the delta of its own frame.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine::Time::advance();
      scene->step(engine::Time::deltaTime());
    }
  }
  // An icon counts as shown when it sits exactly on the settings object; a hidden one has been
  // moved far away and not disabled.
  bool shows(engine::GameObject* iconObj) const {
    return glm::length(iconObj->position() - settings->position()) < 1e-6;
  }
  std::vector<std::string> playsAndStops() const {
    std::vector<std::string> out;
    for (const auto& e : audio.events) out.push_back(e.what + " " + e.clip);
    return out;
  }
};

TEST_F(SoundTest, StoredSettingDecidesTheStartState) {
  struct Case {
    const char* name;
    int marker;     // -1: absent
    int soundState; // -1: absent
    bool on;
  };
  const Case cases[] = {
      {"fresh install", -1, -1, true},
      {"marker not yet written", 0, 0, true},
      {"stored on", 1, 1, true},
      {"stored off", 1, 0, false},
  };
  // Clearing the profile first keeps the cases apart. With the marker at 0 a stored SoundState of
  // 0 is disregarded: the sound starts on, and 1 is written back.
  for (const Case& c : cases) {
    profile.clearAll();
    if (c.marker >= 0) profile.setInt("SetPlayerProfile", c.marker);
    if (c.soundState >= 0) profile.setInt("SoundState", c.soundState);
    boot();
    ASSERT_NE(SoundManager::soundManager, nullptr);
    EXPECT_EQ(SoundManager::soundManager->state, c.on) << c.name;

    // The state is already decided by the boot; this call is checked for carrying it out, in the
    // profile, the listener, the music volume and the icons.
    SoundManager::soundManager->firstTimeCall();
    EXPECT_EQ(profile.getInt("SoundState"), c.on ? 1 : 0) << c.name;
    EXPECT_EQ(audio.listenerEnabled, c.on) << c.name;
    EXPECT_EQ(engine::AudioListener::enabled, c.on) << c.name;
    EXPECT_FLOAT_EQ(music->volume, c.on ? 0.5f : 0.0f) << c.name;
    EXPECT_TRUE(shows(c.on ? onIcon : offIcon)) << c.name;
    EXPECT_FALSE(shows(c.on ? offIcon : onIcon)) << c.name;
  }
}

TEST_F(SoundTest, IconTapsSwitchAndPersistTheSetting) {
  profile.setInt("SetPlayerProfile", 1);  // the player's first-run values are in place
  profile.setInt("SoundState", 1);
  boot();
  SoundManager::soundManager->firstTimeCall();
  engine::Vec3 hidden = SoundManager::outOfScreenVec;
  // The hidden icon lies off any screen shape, so it can be neither seen nor tapped.
  for (auto [w, h] : {std::pair{540.0f, 960.0f}, std::pair{1280.0f, 720.0f}, std::pair{720.0f, 2400.0f}}) {
    engine::ScreenRect r = offIcon->get<engine::UIButton>()->screenRect(w, h);
    EXPECT_TRUE(r.y > h || r.y + r.h < 0 || r.x > w || r.x + r.w < 0) << w << "x" << h;
  }
  std::string why;
  // The icon that is showing stands for the present state, so tapping the on icon turns the sound
  // off.
  ASSERT_TRUE(engine::UI::clickByName(*scene, "SoundOnIcon", why)) << why;
  EXPECT_FALSE(SoundManager::soundManager->state);
  EXPECT_EQ(profile.getInt("SoundState"), 0);
  EXPECT_FALSE(audio.listenerEnabled);
  EXPECT_TRUE(shows(offIcon));
  EXPECT_EQ(onIcon->position(), hidden);

  boot();  // the choice survives a restart
  EXPECT_FALSE(SoundManager::soundManager->state);
  SoundManager::soundManager->firstTimeCall();
  EXPECT_FALSE(audio.listenerEnabled);
  ASSERT_TRUE(engine::UI::clickByName(*scene, "SoundOffIcon", why)) << why;
  EXPECT_TRUE(SoundManager::soundManager->state);
  EXPECT_EQ(profile.getInt("SoundState"), 1);
  EXPECT_TRUE(audio.listenerEnabled);
  EXPECT_FLOAT_EQ(music->volume, 0.5f);
}

// The first coin has nothing to stop; each later valid sound stops the one before it. SOUND_NONE
// and the unknown 7 add no event at all, not even a stop, so the magnet goes on playing.
TEST_F(SoundTest, PickUpSoundsCutEachOtherOff) {
  boot();
  auto* s = CollectibleSoundManager::collectibleSoundManager;
  ASSERT_NE(s, nullptr);
  s->playSound(CollectibleSoundManager::SOUND_COIN);
  s->playSound(CollectibleSoundManager::SOUND_COIN);
  s->playSound(CollectibleSoundManager::SOUND_MAGNET);
  s->playSound(CollectibleSoundManager::SOUND_NONE);
  s->playSound(7);
  EXPECT_EQ(playsAndStops(), (std::vector<std::string>{"play coin", "stop coin", "play coin", "stop coin", "play magnet"}));
}

TEST_F(SoundTest, PassSoundIsNotRestartedWhilePlaying) {
  boot();
  auto* s = ObstacleSoundManager::obstacleSoundManager;
  ASSERT_NE(s, nullptr);
  s->playSound(ObstacleSoundManager::SOUND_TRUCK_PASS);
  s->playSound(ObstacleSoundManager::SOUND_TRUCK_PASS);  // still playing: ignored
  EXPECT_EQ(audio.count("truck_pass"), 1);
  s->playSound(ObstacleSoundManager::SOUND_BUS_PASS);  // a different one replaces it
  EXPECT_EQ(s->currentPlaying, ObstacleSoundManager::SOUND_BUS_PASS);
  EXPECT_EQ(audio.count("bus_pass"), 1);
  s->audioSource->playing_ = false;  // the bus sound has ended
  s->playSound(4);                   // not a pass sound: only notices the end
  EXPECT_EQ(s->currentPlaying, ObstacleSoundManager::SOUND_NONE);
  // Plays again only because the call before it reset currentPlaying; this brings the count from 1
  // to 2.
  s->playSound(ObstacleSoundManager::SOUND_BUS_PASS);
  EXPECT_EQ(audio.count("bus_pass"), 2);
}

TEST_F(SoundTest, FlashEndEndsReviveProtectionExceptInTheEndCutscene) {
  struct Case {
    CharacterState state;
    bool revivingAfter;
  };
  // Both states run the same steps, and only the final value of reviving differs.
  for (const Case& c : {Case{CharacterState::Run, false}, Case{CharacterState::EndCutscene, true}}) {
    boot();
    ASSERT_NE(CrashEffectScript::tweenAlpha, nullptr);
    auto* sprite = CrashEffectScript::crashEffect->gameObject().get<engine::UISprite>();
    EXPECT_FLOAT_EQ(sprite->color.a, 0);
    EXPECT_FALSE(CrashEffectScript::tweenAlpha->enabled);
    // Longer than the whole fade, so a flash that started by itself at boot would be noticed.
    frame(60);
    EXPECT_FLOAT_EQ(sprite->color.a, 0) << "idle until played";

    PlayerController::state = c.state;
    PlayerController::reviving = true;
    CrashEffectScript::playCrash();
    EXPECT_FLOAT_EQ(sprite->color.a, 1);
    frame(15);
    EXPECT_TRUE(PlayerController::reviving);
    CrashEffectScript::playCrash();  // a new flash starts over
    EXPECT_FLOAT_EQ(sprite->color.a, 1);
    // Proves the restart: 15 + 27 = 42 frames have passed since the first flash, while a single
    // fade is over within 31, as the next four frames show.
    frame(27);
    EXPECT_TRUE(PlayerController::reviving) << "still fading";
    EXPECT_GT(sprite->color.a, 0);
    frame(4);
    EXPECT_FLOAT_EQ(sprite->color.a, 0);
    EXPECT_EQ(PlayerController::reviving, c.revivingAfter);
    EXPECT_FALSE(CrashEffectScript::tweenAlpha->enabled);
  }
}

// A crash shakes only the drawn view (the level's view offset), for a moment that waits with a
// paused clock, and plays the hit sound once through the sound setting's own source.
TEST_F(SoundTest, CrashHitShakesTheDrawnViewBrieflyAndPlaysTheHitSound) {
  boot();
  // boot() gives the settings object no audio source, so this test adds the one the hit sound
  // plays through.
  settings->addAudio();
  SoundManager::soundManager->hitSound = "crash";
  // A reference and not a copy, so each check below reads the offset of the latest frame.
  const engine::Vec3& offset = scene->viewOffset;
  frame(10);
  EXPECT_EQ(glm::length(offset), 0) << "still before any crash";

  CrashEffectScript::playHit();
  EXPECT_EQ(audio.count("crash"), 1);
  const int shakeFrames = static_cast<int>(CrashEffectScript::kShakeSeconds / engine::Time::kStep);
  double largest = 0;
  // Stops two frames short of the end, which leaves some of the shake for the pause to interrupt
  // and absorbs the rounding down of shakeFrames.
  for (int i = 0; i < shakeFrames - 2; ++i) {
    frame();
    largest = std::max(largest, glm::length(offset));
    // The upper bound applies to each frame, the lower one only to the largest, since a shake may
    // pass close to zero on its way.
    EXPECT_LT(glm::length(offset), 1.0) << "frame " << i;
  }
  EXPECT_GT(largest, 0.3) << "the shake is visible";

  engine::Time::setTimeScale(0);  // a pause: the view is drawn still
  frame();
  EXPECT_EQ(glm::length(offset), 0);
  engine::Time::setTimeScale(1);
  // With the paused frame not counted, these three bring the total to shakeFrames + 1, just past
  // the end.
  frame(3);
  EXPECT_EQ(glm::length(offset), 0) << "over after its time";
  frame(60);
  EXPECT_EQ(glm::length(offset), 0);
  EXPECT_EQ(audio.count("crash"), 1);
}

}  // namespace
