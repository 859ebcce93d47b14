// The run from outside: the headless simulator plays the scripts under tools/checks, and these
// tests read the trace it prints (one JSON object a frame) and the profile it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/Registry.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kChecks = fs::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks";

using testing_support::dumpProfile;
using testing_support::setProfile;
using testing_support::TempProfile;

// One trace line per frame; frame f is element f - 1. `profile` empty: an in-memory profile.
std::vector<json> simulate(const std::string& script, long frames, const std::vector<std::string>& fields,
                           const fs::path& profile = {}) {
  return testing_support::simulate(
      {.script = kChecks / script, .frames = frames, .trace = fields, .seed = 3, .profile = profile});
}

// Values of a field over frames, with repeats collapsed.
std::vector<json> changes(const std::vector<json>& t, const std::string& field, size_t from = 0, size_t to = SIZE_MAX) {
  std::vector<json> seq;
  for (size_t i = from; i < std::min(to, t.size()); ++i)
    if (seq.empty() || seq.back() != t[i][field]) seq.push_back(t[i][field]);
  return seq;
}

// Index of the first frame at which `field` holds `value`, or t.size().
size_t firstWhere(const std::vector<json>& t, const std::string& field, const json& value, size_t from = 0) {
  for (size_t i = from; i < t.size(); ++i)
    if (t[i][field] == value) return i;
  return t.size();
}

// ---- Names ----------------------------------------------------------------------------

TEST(RunChecks, EveryClassWideFieldIsTraceableByItsName) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"PlayerController",
       {"lane", "laneLeftX", "laneCenterX", "laneRightX", "changeLaneToLeft", "changeLaneToRight", "changingLane",
        "laneChangingSpeed", "fallSpeed", "GliderHeight", "gliderDrift", "playerX", "playerY", "playerZ", "state",
        "startGame", "playerLookBack", "playerRun", "playerDied", "wasRestarted", "callResetGameVariables",
        "AnimationPlayCount", "enemyChasing", "enemyChasingTime", "timeSinceStumble", "hidePowerButtons", "reviving",
        "revive", "endCutscene", "playerController", "touchJump", "touchSlide", "touchLeft", "touchRight",
        "touchAttack", "resetInput", "fallBack", "fallFront", "fallStumble", "vehicleHit", "enemyHit", "fallInPit",
        "stumble", "pitPosition", "magnetActivated", "magnetDistance", "positionWhenMagnetActivated",
        "diamondActivated", "diamondDuration", "timeSinceDiamondActivated", "skates", "skatesActivated",
        "skatesDistance", "positionWhenSkatesActivated", "glider", "gliderActivated", "gliderDistance",
        "positionWhenGliderActivated", "boost", "boostActivated", "boostDistance", "positionWhenBoostActivated",
        "bike", "bikeActivated", "bikeDistance", "positionWhenBikeActivated", "collectCoin", "collectMagnet",
        "collectDiamond", "effectTime"}},
      {"GameScript",
       {"speedFactor", "applySpeedFactor", "currentLevel", "startTime", "gameSpeed", "currentDistanceTravelled",
        "currentRunningScore", "currentCoinsCollected", "currentDiamondsCollected", "currentEnemiesHit"}},
      {"CameraScript",
       {"readySetGoTextLabel", "startCameraRotation", "startCameraPostion", "laneChangingSpeed", "rotateSpeed",
        "resetCameraY", "cameraSet", "restartCamera", "directSet", "audioListener", "audioSource",
        "cameraScriptObject"}},
      {"SoundManager", {"soundManager", "outOfScreenVec"}},
      {"CollectibleSoundManager", {"collectibleSoundManager"}},
      {"ObstacleSoundManager", {"obstacleSoundManager"}},
      {"CrashEffectScript", {"crashEffect", "tweenAlpha"}},
      {"MissionsPack",
       {"missions", "currMission", "currMissionIndex", "MP", "resetMissionVariable", "chkMissions", "mission1_Roll",
        "mission1_Goons", "mission1_Coins", "mission1_Diamonds", "mission2_Trucks", "mission2_GliderCoins",
        "mission2_Skates", "mission2_MagnetCoins", "mission3_Auto", "mission3_Mask", "mission3_Score", "mission3_Urn",
        "mission4_Handi", "mission4_Bike", "mission4_NoLaneChange", "mission4_LastTurnTime", "mission5_Diamond",
        "mission5_RollLeftLane", "mission5_Goons", "mission1_Roll_Limit", "mission1_Goons_Limit",
        "mission1_Diamonds_Limit", "mission2_Trucks_Limit", "mission2_GliderCoins_Limit", "mission2_Skates_Limit",
        "mission2_MagnetCoins_Limit"}},
  };
  const auto& fields = engine::Registry::fields();
  for (const auto& [cls, names] : expected)
    for (const auto& n : names) EXPECT_TRUE(fields.count(cls + "." + n)) << cls << "." << n << " is not traceable";
}

// ---- The start of a run and five minutes of running -----------------------------------------

const std::vector<json>& runStart() {
  static const std::vector<json> t = simulate(
      "run_start.txt", 18400,
      {"PlayerController.state", "PlayerController.playerRun", "PlayerController.playerZ",
       "PlayerController.skatesActivated", "PlayerController.bikeActivated", "CameraScript.readySetGoTextLabel",
       "CameraScript.cameraSet", "GameScript.startTime", "GameScript.currentLevel", "GameScript.speedFactor",
       "GameScript.gameSpeed", "GameScript.currentDistanceTravelled", "GameScript.currentRunningScore",
       "GameScript.pathObject"});
  return t;
}

// Index of the frame in which the camera settled and the run proper began.
size_t runProper(const std::vector<json>& t) { return firstWhere(t, "CameraScript.cameraSet", true); }

TEST(RunChecks, TheCharacterTurnsAndRunsThenTheCameraCountsDown) {
  const auto& t = runStart();
  ASSERT_EQ(t.size(), 18400u);
  const size_t running = firstWhere(t, "PlayerController.playerRun", true);
  const size_t set = runProper(t);
  ASSERT_LT(running, set);
  ASSERT_LT(set, t.size());

  // Start screen, the turn, then running: playerRun comes with the Run state.
  EXPECT_EQ(changes(t, "PlayerController.state", 0, running + 1),
            (std::vector<json>{"StartCutscene", "StartLookBack", "Run"}));
  EXPECT_EQ(t[running]["PlayerController.state"], "Run");
  EXPECT_EQ(t[running - 1]["PlayerController.playerZ"], 0.0);
  for (size_t i = running + 1; i < set; ++i) {
    const double step = t[i]["PlayerController.playerZ"].get<double>() - t[i - 1]["PlayerController.playerZ"].get<double>();
    ASSERT_NEAR(step, 4.5, 1e-9) << "frame " << i + 1;
  }

  // The label counts down only once the character runs, and is emptied as the run proper begins.
  EXPECT_EQ(changes(t, "CameraScript.readySetGoTextLabel", 0, running + 1), (std::vector<json>{""}));
  EXPECT_EQ(changes(t, "CameraScript.readySetGoTextLabel", 0, set + 1),
            (std::vector<json>{"", "Ready", "Steady", "Po!!!", ""}));
  EXPECT_EQ(t[set - 1]["CameraScript.readySetGoTextLabel"], "Po!!!");
  EXPECT_EQ(changes(t, "CameraScript.readySetGoTextLabel", set), (std::vector<json>{""}));
  EXPECT_EQ(changes(t, "CameraScript.cameraSet", set), (std::vector<json>{true}));

  // The level clock stands at 0 during the opening and counts from the run proper.
  for (size_t i = 0; i <= set; ++i)
    ASSERT_NEAR(t[i]["GameScript.startTime"].get<double>(), (i + 1) / 60.0, 1e-6) << "frame " << i + 1;
  EXPECT_EQ(changes(t, "GameScript.startTime", set), (std::vector<json>{t[set]["GameScript.startTime"]}));
}

TEST(RunChecks, TheLevelClimbsAt30_60_180And300SecondsOfTheRunProper) {
  const auto& t = runStart();
  const size_t set = runProper(t);
  const double thresholds[] = {30, 60, 180, 300};
  const double targets[] = {1.5, 1.6, 1.7, 1.85, 2};
  EXPECT_EQ(changes(t, "GameScript.currentLevel"), (std::vector<json>{0, 1, 2, 3, 4}));
  EXPECT_NEAR(t[set + 5]["GameScript.speedFactor"].get<double>(), targets[0], 1e-5);
  for (int level = 1; level <= 4; ++level) {
    const size_t at = firstWhere(t, "GameScript.currentLevel", level);
    ASSERT_LT(at, t.size()) << "level " << level << " never reached";
    // The first frame more than the threshold past the start (one frame of slack for the
    // clock's rounding).
    const long frames = static_cast<long>(at - set);
    const long due = static_cast<long>(thresholds[level - 1] * 60);
    EXPECT_GE(frames, due) << "level " << level;
    EXPECT_LE(frames, due + 1) << "level " << level;
    // The speed factor climbs by 0.05 a frame to the level's target; forward speed is 3 x it.
    EXPECT_NEAR(t[at + 5]["GameScript.speedFactor"].get<double>(), targets[level], 1e-5) << "level " << level;
    EXPECT_NEAR(t[at + 5]["GameScript.gameSpeed"].get<double>(), 3 * targets[level], 1e-4) << "level " << level;
  }
}

TEST(RunChecks, TheScoreCountsTenPerDistanceUnitOfTenMovementUnits) {
  const auto& t = runStart();
  const size_t set = runProper(t);
  EXPECT_LE(t[set]["GameScript.currentDistanceTravelled"].get<int>(), 1);  // cleared as the run proper begins
  for (size_t i = set + 1; i < t.size(); ++i) {
    const int dd = t[i]["GameScript.currentDistanceTravelled"].get<int>() -
                   t[i - 1]["GameScript.currentDistanceTravelled"].get<int>();
    const int ds = t[i]["GameScript.currentRunningScore"].get<int>() - t[i - 1]["GameScript.currentRunningScore"].get<int>();
    const int m = t[i]["PlayerController.skatesActivated"].get<bool>() ? 2
                  : t[i]["PlayerController.bikeActivated"].get<bool>() ? 3
                                                                        : 1;
    ASSERT_TRUE(dd == 0 || dd == 1) << "frame " << i + 1;
    ASSERT_EQ(ds, 10 * m * dd) << "frame " << i + 1;
  }
  // One unit per ten units moved since the run proper began (up to the movement not yet counted).
  const double moved = t.back()["PlayerController.playerZ"].get<double>() - t[set]["PlayerController.playerZ"].get<double>();
  const int units = t.back()["GameScript.currentDistanceTravelled"].get<int>();
  EXPECT_NEAR(units * 10.0, moved, 20.0);
  EXPECT_GT(units, 8000);
}

TEST(RunChecks, TheRoadStreamsPiecesAndRecyclesThePassedOnes) {
  const auto& t = runStart();
  auto queue = [&](size_t i) { return t[i]["GameScript.pathObject"].get<std::vector<std::string>>(); };
  auto number = [](const std::string& name) { return std::stoi(name.substr(std::string("Piece").size(), 2)); };

  // Two blank pieces first, filled up with easy pieces.
  const auto first = queue(0);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], "Blank0");
  EXPECT_EQ(first[1], "Blank1");
  EXPECT_LE(number(first[2]), 15);
  EXPECT_LE(number(first[3]), 15);

  // Oldest first: each change drops passed pieces at the front and adds new ones at the back.
  std::map<size_t, int> lengths;
  std::set<std::string> left;
  int passed = 0, returned = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const auto before = queue(i - 1), now = queue(i);
    ++lengths[now.size()];
    if (before == now) continue;
    size_t dropped = 0;
    while (dropped <= before.size() &&
           !std::equal(before.begin() + dropped, before.end(), now.begin(), now.begin() + std::min(now.size(), before.size() - dropped)))
      ++dropped;
    ASSERT_LT(dropped, before.size()) << "frame " << i + 1 << ": the road was rebuilt or reordered";
    ASSERT_GE(now.size(), before.size() - dropped) << "frame " << i + 1;
    for (size_t k = 0; k < dropped; ++k) left.insert(before[k]);
    passed += static_cast<int>(dropped);
    for (size_t k = before.size() - dropped; k < now.size(); ++k) returned += left.count(now[k]) ? 1 : 0;
  }
  // Pieces of a few hundred units pass all the time; the same pooled pieces come back.
  EXPECT_GT(passed, 100);
  EXPECT_GT(returned, 50);
  // Steady running keeps four pieces (a fifth while a force-add piece is on the road; three
  // for the frame between a recycle and its replacement).
  size_t most = 0;
  for (const auto& [n, count] : lengths)
    if (most == 0 || count > lengths.at(most)) most = n;
  EXPECT_EQ(most, 4u);
  EXPECT_GE(lengths.begin()->first, 3u);
  EXPECT_LE(lengths.rbegin()->first, 6u);
}

// ---- Lane change and stumble ---------------------------------------------------------------

TEST(RunChecks, ALaneChangeTakesFiveFramesAndAStumbleDropsTheSpeedFactorToOne) {
  const auto t = simulate("lane_and_stumble.txt", 760,
                          {"PlayerController.playerX", "PlayerController.lane", "PlayerController.changingLane",
                           "GameScript.speedFactor", "GameScript.currentLevel", "CameraScript.cameraSet"});
  ASSERT_TRUE(t[299]["CameraScript.cameraSet"].get<bool>());
  EXPECT_EQ(t[699]["GameScript.currentLevel"], 0);

  // A request raised in one frame is served in that frame or the next, as the components'
  // order falls: find where the move begins, then count its frames.
  struct Move {
    size_t input;  // index of the frame whose input asks for the change
    double startX, endX;
    const char* lane;
  };
  for (const Move& m : {Move{299, 0, -15, "Left"}, Move{399, -15, 0, "Center"}}) {
    size_t from = m.input - 1;
    while (from < m.input + 2 && t[from + 1]["PlayerController.playerX"].get<double>() == m.startX) ++from;
    ASSERT_LT(from, m.input + 2) << "the change to " << m.lane << " never began";
    const double dir = m.endX > m.startX ? 1 : -1;
    for (int k = 1; k <= 5; ++k) {
      const json& f = t[from + k];
      EXPECT_NEAR(f["PlayerController.playerX"].get<double>(), m.startX + dir * 3 * k, 1e-9) << "step " << k;
      EXPECT_EQ(f["PlayerController.lane"], m.lane);
      EXPECT_EQ(f["PlayerController.changingLane"], k < 5) << "step " << k;
    }
    EXPECT_EQ(t[from + 6]["PlayerController.playerX"].get<double>(), m.endX);
  }

  // The stumble (set before frame 700) gives 1, 1.05, ... 1.5 on the following frames.
  const size_t hit = firstWhere(t, "GameScript.speedFactor", 1.0, 699);
  ASSERT_LE(hit, 700u);
  for (int k = 0; k <= 10; ++k)
    EXPECT_NEAR(t[hit + k]["GameScript.speedFactor"].get<double>(), 1 + 0.05 * k, 1e-5) << "frame " << hit + k + 1;
  for (size_t i = hit + 11; i < t.size(); ++i) ASSERT_EQ(t[i]["GameScript.speedFactor"].get<double>(), 1.5);
}

// ---- Sound and flash --------------------------------------------------------------------

TEST(RunChecks, SoundIsOnForAFreshInstallAndTurningItOffIsKept) {
  TempProfile profile("checks-sound");
  const auto first = simulate("sound_off.txt", 40, {"SoundManager.state"}, profile.path());
  EXPECT_EQ(changes(first, "SoundManager.state"), (std::vector<json>{true, false}));
  EXPECT_EQ(first[28]["SoundManager.state"], true);
  EXPECT_EQ(first[29]["SoundManager.state"], false);
  EXPECT_EQ(dumpProfile(profile.path())["SoundState"], 0);

  // The next start reads the stored setting.
  const auto second = simulate("fresh_start.txt", 20, {"SoundManager.state"}, profile.path());
  EXPECT_EQ(changes(second, "SoundManager.state"), (std::vector<json>{false}));
  EXPECT_EQ(dumpProfile(profile.path())["SoundState"], 0);
}

TEST(RunChecks, TheEndOfTheFlashEndsTheReviveProtection) {
  const auto t = simulate("flash.txt", 90, {"PlayerController.reviving"});
  EXPECT_EQ(changes(t, "PlayerController.reviving"), (std::vector<json>{false, true, false}));
  const size_t on = firstWhere(t, "PlayerController.reviving", true);
  const size_t off = firstWhere(t, "PlayerController.reviving", false, on);
  EXPECT_EQ(on, 39u);
  // The game data's fade lasts half a second.
  EXPECT_GE(off - on, 28u);
  EXPECT_LE(off - on, 31u);
}

// ---- Missions ---------------------------------------------------------------------------

TEST(RunChecks, CompletingTheLastMissionOfAPackPromotesAndStoresIt) {
  TempProfile profile("checks-missions");
  setProfile(profile.path(), "SetMissionPacks 1");
  setProfile(profile.path(), "--string Missions '0|1|1|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0'");
  setProfile(profile.path(), "mission1_Roll 48");
  setProfile(profile.path(), "mission2_Trucks 7");
  const auto t = simulate("missions.txt", 490,
                          {"MissionsPack.currMission", "MissionsPack.currMissionIndex", "MissionsPack.mission1_Roll",
                           "MissionsPack.mission2_Trucks", "MissionsPack.missions"},
                          profile.path());
  EXPECT_EQ(t[0]["MissionsPack.missions"][0], json::array({0, 1, 1, 1}));
  EXPECT_EQ(t[0]["MissionsPack.currMission"], 1);
  // Each roll counts while pack 1 is current, up to the target: 48, 49, 50 and no further.
  EXPECT_EQ(changes(t, "MissionsPack.mission1_Roll"), (std::vector<json>{48, 49, 50}));
  EXPECT_EQ(t[478]["MissionsPack.mission1_Roll"], 50);

  // The judgement marks the roll mission; pack 2 becomes current and brings its own counters.
  EXPECT_EQ(changes(t, "MissionsPack.currMission"), (std::vector<json>{1, 2}));
  const json& after = t.back();
  EXPECT_EQ(after["MissionsPack.currMissionIndex"], 1);
  EXPECT_EQ(after["MissionsPack.missions"][0], json::array({1, 1, 1, 1}));
  EXPECT_EQ(after["MissionsPack.mission2_Trucks"], 7);

  const json stored = dumpProfile(profile.path());
  EXPECT_EQ(stored["Missions"], "1|1|1|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  EXPECT_EQ(stored["mission1_Roll"], 50);  // saved by the pack that was current at the judgement
  EXPECT_EQ(stored["mission2_Trucks"], 7);
}

// ---- The profile of a fresh install ---------------------------------------------------------

TEST(RunChecks, TheFirstStartWritesTheFirstRunProfileAndLaterStartsKeepIt) {
  TempProfile profile("checks-fresh");
  simulate("fresh_start.txt", 30, {"PlayerController.state"}, profile.path());
  const json fresh = dumpProfile(profile.path());
  const json firstRun = {
      {"SetPlayerProfile", 1}, {"Coins", 0},          {"HighScore", 0},        {"SoundState", 1},
      {"Email", "You can type here"},                 {"Me", 0},               {"GliderLevel", 0},
      {"PowerMaskLevel", 0},   {"RollerSkatesLevel", 0}, {"MagnetLevel", 0},   {"SuperBikeLevel", 0},
      {"PowerMaskCnt", 0},     {"SuperBikeCnt", 0},   {"UrnCnt", 0},           {"Tutorial", 1},
      {"LiselUnlocked", 1}};
  ASSERT_EQ(firstRun.size(), 16u);
  for (const auto& [key, value] : firstRun.items()) EXPECT_EQ(fresh.value(key, json()), value) << key;
  // The ad-network seeding runs at the end of the page manager's set-up and again at the
  // main-menu refresh that follows it, so a fresh start fills the first two keys.
  EXPECT_EQ(fresh.value("AD_VALUE_PAUSE_MAIN_MENU", json()), 7);
  EXPECT_EQ(fresh.value("AD_VALUE_LIFE_LOST", json()), 8);
  for (const char* key : {"AD_VALUE_IN_GAME", "AD_VALUE_STORE_MENU", "AD_VALUE_OTHER_MENU",
                          "AD_VALUE_FLURRY_FULLSCREEN", "LifeLostCnt", "disclaimerseen"})
    EXPECT_FALSE(fresh.contains(key)) << key;
  // The mission packs' own first-run values.
  EXPECT_EQ(fresh.value("SetMissionPacks", json()), 1);
  EXPECT_EQ(fresh.value("Missions", json()), "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  EXPECT_EQ(fresh["Missions"].get<std::string>().size(), 39u);
  EXPECT_EQ(fresh.size(), firstRun.size() + 2 + 2 + 8);

  // A later start changes "LiselUnlocked" back to 1 and resets nothing else; the seeding
  // fills the next two keys.
  setProfile(profile.path(), "LiselUnlocked 0");
  setProfile(profile.path(), "Coins 500");
  simulate("fresh_start.txt", 30, {"PlayerController.state"}, profile.path());
  json expected = fresh;
  expected["Coins"] = 500;
  expected["AD_VALUE_IN_GAME"] = 3;
  expected["AD_VALUE_STORE_MENU"] = 10;
  EXPECT_EQ(dumpProfile(profile.path()), expected);
}

}  // namespace
