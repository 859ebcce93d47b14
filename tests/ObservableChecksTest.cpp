// Steering, hazards, pick-ups and power-ups from outside: the headless simulator plays the
// scripts under tools/checks on a fixed seed and these tests read the trace it prints.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/Simulate.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The scripts are found relative to the data directory set at build time: tools/checks lies beside
// that directory, not inside it.
const fs::path kChecks = fs::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks";
// Turns limits given in seconds into trace frames, so it must match the simulator's frame rate.
constexpr int kFramesPerSecond = 60;
// The trace gives the page as a number, so this must follow the game's own number for the save-me
// page.
constexpr int kPageSaveMe = 11;

// A file profile with every upgrade at one level (and the first-run tutorial off).
class UpgradedProfile : public testing_support::TempProfile {
 public:
  // The level is part of the name, so profiles of different levels are kept apart.
  explicit UpgradedProfile(int level) : TempProfile("observable-" + std::to_string(level)) {
    // Each setting is written as a key and a value separated by a space, for example "MagnetLevel
    // 5".
    for (const char* key : {"MagnetLevel", "RollerSkatesLevel", "GliderLevel", "PowerMaskLevel", "SuperBikeLevel"})
      set(std::string(key) + " " + std::to_string(level));
    set("SetPlayerProfile 1");
    set("Tutorial 0");
  }

 private:
  void set(const std::string& words) { testing_support::setProfile(path(), words); }
};

// The trace of one run: frame f is at(f).
struct Trace {
  std::vector<json> lines;
  // Frames count from 1. Frame 0, which is what first() returns when it finds nothing, turns into
  // a huge index and makes at() throw, so tests assert the result of first() before using it.
  const json& at(long f) const { return lines.at(static_cast<size_t>(f - 1)); }
  long frames() const { return static_cast<long>(lines.size()); }
  // First frame from `from` on where pred holds, or 0.
  template <class Pred>
  long first(Pred pred, long from = 1) const {
    // The start frame is itself tested, and a start below 1 is raised to 1. Searches can therefore
    // be chained, each starting from the frame the last one found.
    for (long f = std::max(from, 1L); f <= frames(); ++f)
      if (pred(at(f))) return f;
    return 0;
  }
};

Trace simulate(const std::string& script, int seed, long frames, const std::vector<std::string>& fields,
               const UpgradedProfile* profile = nullptr) {
  // Script, seed and frame count fix the run. Without a profile an empty path is passed, and the
  // tests below treat such a run as upgrade level 0.
  return {testing_support::simulate({.script = kChecks / script,
                                     .frames = frames,
                                     .trace = fields,
                                     .seed = seed,
                                     .profile = profile ? profile->path() : fs::path()})};
}

bool isCrashState(const std::string& s) {
  // States that count as the end of a run. A first side knock is not among them, so the character
  // can still be in "Run" after it.
  static const std::set<std::string> crashes = {"FallBack", "FallFront", "FallStumble", "FallInPit", "VehicleHit",
                                                "EnemyHit", "EndCutscene"};
  return crashes.count(s) > 0;
}

const char* const kState = "PlayerController.state";
const char* const kZ = "PlayerController.playerZ";

TEST(ObservableChecks, ABusMetFromTheCentreLaneIsAVehicleHitWithTheSaveMePageBy1Point8Seconds) {
  const Trace t = simulate("bus_hit.txt", 7, 980,
                           {kState, "PlayerController.lane", "PlayerController.changingLane", "PlayerController.reviving",
                            "PlayerController.playerDied", "GameScript.gameSpeed", "UIManagerScript.currentPage"});
  // Finds the first crash of any kind and then checks its state, so running into something else
  // before the bus fails the test instead of being passed over.
  const long hit = t.first([](const json& j) { return isCrashState(j[kState]); });
  ASSERT_GT(hit, 0) << "no crash: the seed no longer lays the bus where the script swerves";
  EXPECT_EQ(t.at(hit)[kState], "VehicleHit");
  EXPECT_EQ(t.at(hit)["GameScript.gameSpeed"], 0.0);
  EXPECT_TRUE(t.at(hit)["PlayerController.playerDied"]);
  // The character stood in the centre lane until the swerve just before the hit.
  const long settled = hit - 8;
  // Eight frames before the hit the swerve has not begun. This proves that the bus was met from
  // the centre lane and not after a finished lane change.
  EXPECT_EQ(t.at(settled)["PlayerController.lane"], "Center");
  EXPECT_FALSE(t.at(settled)["PlayerController.changingLane"]);

  const long saveMe = t.first([](const json& j) { return j["PlayerController.reviving"] == true; }, hit);
  ASSERT_GT(saveMe, 0);
  // 1.8 seconds in whole numbers: 18 * 60 / 10 = 108 frames.
  EXPECT_LE(saveMe - hit, 18 * kFramesPerSecond / 10) << "later than 1.8 s after the hit";
  EXPECT_EQ(t.at(saveMe)["UIManagerScript.currentPage"], kPageSaveMe);
  // The hit state has to hold through the whole wait; a change to another state before the page
  // appears would end the animation early.
  for (long f = hit; f <= saveMe; ++f) EXPECT_EQ(t.at(f)[kState], "VehicleHit") << "frame " << f;
}

TEST(ObservableChecks, ASideKnockStumblesAndSummonsTheChaser30BehindInTheCentreASecondKnockIsAFallStumble) {
  // The position is null while there is no chaser, and the searches below use that to tell the
  // chases apart.
  const char* const kChaser = "ChasingEnemyAI.position";
  const Trace t = simulate("side_knock.txt", 59, 600,
                           {kState, kZ, "PlayerController.lane", "PlayerController.enemyChasing",
                            "PlayerController.playerRun", "GameScript.speedFactor", "GameScript.gameSpeed", kChaser});
  // The opening chase is over: the chaser has gone; the knock brings a new one.
  const long gone = t.first([&](const json& j) { return j["PlayerController.playerRun"] == true && j[kChaser].is_null(); });
  ASSERT_GT(gone, 0);
  // A chaser is also present at the start of the run, so the search begins at the frame where that
  // one is gone. Searching from frame 1 could find the opening chase instead of the one the knock
  // brings.
  const long summoned = t.first([&](const json& j) { return !j[kChaser].is_null(); }, gone);
  ASSERT_GT(summoned, 0) << "no side knock: the seed no longer lays the road block where the script swerves";
  const json& s = t.at(summoned);
  EXPECT_EQ(s[kState], "Run") << "a first side knock only stumbles";
  EXPECT_TRUE(s["PlayerController.enemyChasing"]);
  EXPECT_EQ(s["GameScript.speedFactor"], 1.0);
  EXPECT_EQ(s["PlayerController.lane"], "Center") << "pushed back into the lane it came from";
  const json& chaser = s[kChaser];
  EXPECT_EQ(chaser[0], 0.0);
  EXPECT_EQ(chaser[1], 0.0);
  // The distance is measured from the character's z in the frame before, because the chaser is
  // placed before the character moves on in this frame.
  EXPECT_DOUBLE_EQ(chaser[2].get<double>(), t.at(summoned - 1)[kZ].get<double>() - 30);
  // Looks one frame later, so a stop that follows the knock would show.
  EXPECT_GT(t.at(summoned + 1)["GameScript.gameSpeed"].get<double>(), 0) << "the run goes on";

  const long fatal = t.first([](const json& j) { return isCrashState(j[kState]); }, summoned);
  ASSERT_GT(fatal, 0) << "no second knock";
  EXPECT_EQ(t.at(fatal)[kState], "FallStumble");
  // Read in the frame before the fall, so it shows that the chase was still on when the second
  // knock came.
  EXPECT_TRUE(t.at(fatal - 1)["PlayerController.enemyChasing"]);
  // 5 * 60 = 300 frames. A knock after the chase had ended would count as a first one again and
  // only stumble.
  EXPECT_LT(fatal - summoned, 5 * kFramesPerSecond) << "inside the five seconds of the chase";
}

TEST(ObservableChecks, ARevivePutsTheCharacterInTheCentreLaneAtTheCrashOnABlankPiece) {
  const char* const kRevivePos = "PlayerController.revivePosition";
  const Trace t = simulate("revive.txt", 7, 1010,
                           {kState, "PlayerController.playerX", "PlayerController.playerY", kZ, "PlayerController.lane",
                            "PlayerController.playerDied", kRevivePos, "GameScript.gameSpeed", "GameScript.currentLevel",
                            "GameScript.pathObject"});
  const long hit = t.first([](const json& j) { return isCrashState(j[kState]); });
  ASSERT_GT(hit, 0);
  // The first return to "Run" after the crash marks the revive; the search starts at the crash
  // because the character was in that state before it too.
  const long revived = t.first([](const json& j) { return j[kState] == "Run"; }, hit);
  ASSERT_GT(revived, 0);
  const json& r = t.at(revived);
  const double crashZ = t.at(hit)[kZ];
  EXPECT_DOUBLE_EQ(r[kRevivePos][2].get<double>(), crashZ);
  EXPECT_EQ(r["PlayerController.lane"], "Center");
  EXPECT_EQ(r["PlayerController.playerX"], 0.0);
  EXPECT_EQ(r["PlayerController.playerY"], 0.0);
  EXPECT_FALSE(r["PlayerController.playerDied"]);
  // Placed at the crash's z, then one step of the run in the same frame.
  const double z = r[kZ];
  EXPECT_GE(z, crashZ);
  // The game speed is the distance covered in one frame, so z may lie up to one step past the
  // crash. The tiny margin allows for rounding in the sum.
  EXPECT_LE(z, crashZ + r["GameScript.gameSpeed"].get<double>() + 1e-9);
  EXPECT_EQ(r["GameScript.currentLevel"], 0);
  // The first entry of pathObject is a piece's name, and rfind with position 0 tests whether it
  // begins with "Blank".
  const long rebuilt = t.first(
      [](const json& j) { return j["GameScript.pathObject"].at(0).get<std::string>().rfind("Blank", 0) == 0; }, revived);
  ASSERT_GT(rebuilt, 0);
  EXPECT_LE(rebuilt - revived, 2) << "the road under the character is rebuilt at once";
}

TEST(ObservableChecks, PowerUpFlagsPickUpCountsAndEffectsAreTraceable) {
  std::vector<std::string> fields = {"GameScript.currentCoinsCollected", "GameScript.currentDiamondsCollected",
                                     "PlayerController.collectCoin",     "PlayerController.collectMagnet",
                                     "PlayerController.collectDiamond",  "PlayerController.effectTime",
                                     "PlayerController.diamondActivated", "PlayerController.timeSinceDiamondActivated",
                                     "PlayerController.diamondDuration", "ChasingEnemyAI.position",
                                     "CollectiblesScript.looseCoins"};
  // The field names follow one pattern, with the first letter raised inside the longer name:
  // "magnet" gives magnetActivated, positionWhenMagnetActivated and magnetDistance.
  for (const char* p : {"magnet", "skates", "glider", "boost", "bike"}) {
    std::string cap = p;
    cap[0] = static_cast<char>(std::toupper(cap[0]));
    fields.push_back(std::string("PlayerController.") + p + "Activated");
    fields.push_back("PlayerController.positionWhen" + cap + "Activated");
    fields.push_back(std::string("PlayerController.") + p + "Distance");
    // The other four also have a plain field that holds the request; the magnet is left out
    // because this list expects no such field for it.
    if (cap != "Magnet") fields.push_back(std::string("PlayerController.") + p);  // the request
  }
  // One frame is enough, since the test asks whether each field is present in the trace and not
  // what it holds. It guards the names that the other tests and scripts depend on.
  const Trace t = simulate("bus_hit.txt", 1, 1, fields);
  ASSERT_EQ(t.frames(), 1);
  for (const auto& f : fields) EXPECT_TRUE(t.at(1).contains(f)) << f;
}

// One power-up to follow in a run. For the magnet startFromGame is false, so its start is taken
// from the trace without comparing it to the character's z.
struct PowerUp {
  const char* name;      // as in the field names: magnet → magnetActivated, positionWhenMagnetActivated, ...
  bool startFromGame;    // the start is the character's z when the game served the request
};

// One script run at both upgrade levels. The frame counts must be long enough for the last
// power-up to end, and the run at level 5 needs more because the distance is four times as long.
struct PowerUpRun {
  const char* script;
  int seed;
  long frames[2];  // at upgrade level 0 and 5
  std::vector<PowerUp> powerUps;
};

TEST(ObservableChecks, EachPowerUpEndsItsUpgradeDistanceAfterItsStart) {
  // Seeds whose road lays no pick-up in the character's way while these last: a second magnet
  // or a glider would move their ends.
  const PowerUpRun runs[] = {
      {"powers_ground.txt", 3, {460, 960}, {{"magnet", false}, {"skates", true}, {"boost", true}}},
      {"glider_trail.txt", 1, {720, 2060}, {{"glider", true}}},
      {"bike_coins.txt", 1, {660, 1370}, {{"bike", true}}},
  };
  const UpgradedProfile top(5);
  for (int which = 0; which < 2; ++which) {
    const int level = which == 0 ? 0 : 5;
    // The distance each power-up should last: 2000 without upgrades, 8000 at level 5.
    const double length = level == 0 ? 2000 : 8000;
    for (const PowerUpRun& run : runs) {
      // Field 0 is the character's z and each power-up adds three more: active, start and
      // distance. The order matters, because the checks below find them by number: for the second
      // power-up (i = 1) they are fields 4, 5 and 6.
      std::vector<std::string> fields = {kZ};
      for (const PowerUp& p : run.powerUps) {
        std::string cap = p.name;
        cap[0] = static_cast<char>(std::toupper(cap[0]));
        fields.push_back(std::string("PlayerController.") + p.name + "Activated");
        fields.push_back("PlayerController.positionWhen" + cap + "Activated");
        fields.push_back(std::string("PlayerController.") + p.name + "Distance");
      }
      const Trace t = simulate(run.script, run.seed, run.frames[which], fields, level == 0 ? nullptr : &top);
      for (size_t i = 0; i < run.powerUps.size(); ++i) {
        const PowerUp& p = run.powerUps[i];
        const std::string& active = fields[1 + 3 * i];
        const std::string& startAt = fields[2 + 3 * i];
        const std::string& distance = fields[3 + 3 * i];
        SCOPED_TRACE(std::string(p.name) + " at upgrade level " + std::to_string(level));
        const long on = t.first([&](const json& j) { return j[active] == true; });
        // Must be later than frame 1, because the frame before the start is read below.
        ASSERT_GT(on, 1);
        const long off = t.first([&](const json& j) { return j[active] == false; }, on);
        ASSERT_GT(off, 0) << "still on after " << t.frames() << " frames";
        EXPECT_EQ(t.at(off)[distance].get<double>(), length);
        // Taken from the last frame in which the power-up was still on, so it is the start that
        // its end was measured from.
        const double start = t.at(off - 1)[startAt];
        if (p.startFromGame) {
          // The trace shows z once a frame, and the request may be served before or after the
          // character moves in that frame, so either of the two values is accepted as the start.
          const double z0 = t.at(on - 1)[kZ], z1 = t.at(on)[kZ];
          EXPECT_TRUE(start == z0 || start == z1) << start << " is not the character's z at the start";
        }
        // Ends on the frame the character passes start + length, or on the next.
        const long passed = t.first([&](const json& j) { return j[kZ].get<double>() > start + length; }, on);
        ASSERT_GT(passed, 0);
        // The end may show one frame late, depending on whether the distance is checked before or
        // after the move. For a start at 100 and level 0, the first frame with z above 2100 is the
        // expected end, or the one after it.
        EXPECT_TRUE(off == passed || off == passed + 1)
            << "ended at frame " << off << ", z " << t.at(off)[kZ] << "; passed " << start + length << " at frame " << passed;
      }
    }
  }
}

TEST(ObservableChecks, TheGliderTrailLaysItsSegmentsFrom400AheadOverTheFlightsLength) {
  const char* const kCoins = "CollectiblesScript.looseCoins";
  const UpgradedProfile top(5);
  for (int level : {0, 5}) {
    SCOPED_TRACE("upgrade level " + std::to_string(level));
    const Trace t = simulate("glider_trail.txt", 1, 265,
                             {kZ, "PlayerController.gliderDistance", "PlayerController.GliderHeight", kCoins},
                             level == 0 ? nullptr : &top);
    const long laid = t.first([&](const json& j) { return !j[kCoins].empty(); });
    // Needs a frame before it, since the character's z is read there as well.
    ASSERT_GT(laid, 1);
    const json& coins = t.at(laid)[kCoins];
    // Each segment is 400 long and the flight has one fewer than would fit: 2000 / 400 - 1 = 4,
    // and 8000 / 400 - 1 = 19.
    const int segments = t.at(laid)["PlayerController.gliderDistance"].get<int>() / 400 - 1;
    EXPECT_EQ(segments, level == 0 ? 4 : 19);
    double minZ = 1e18, maxZ = -1e18;
    for (const json& c : coins) {
      // A loose coin is traced as four values: its id, x, y and z.
      minZ = std::min(minZ, c[3].get<double>());
      maxZ = std::max(maxZ, c[3].get<double>());
    }
    const double z0 = t.at(laid - 1)[kZ], z1 = t.at(laid)[kZ];
    EXPECT_TRUE(minZ == z0 + 400 || minZ == z1 + 400) << "the trail starts at " << minZ << ", the character at " << z0;
    // The last segment begins 400 * (segments - 1) after the first and its last coin lies 380 into
    // it. With four segments that is 1200 + 380 = 1580 from the first coin.
    EXPECT_DOUBLE_EQ(maxZ, minZ + 400.0 * (segments - 1) + 380);
    // Every pattern puts a coin at its segment's start; segments hold 20, 30 or 40 coins.
    std::map<int, int> perSegment;
    std::set<int> started;
    for (const json& c : coins) {
      const double off = c[3].get<double>() - minZ;
      // Gives the number of the segment a coin belongs to: a coin 790 past the first falls in
      // segment 1.
      const int k = static_cast<int>(std::floor(off / 400));
      ++perSegment[k];
      if (off == 400.0 * k) started.insert(k);
      EXPECT_EQ(c[2], t.at(laid)["PlayerController.GliderHeight"]);
      // The trail keeps to the middles of the three lanes.
      const double x = c[1];
      EXPECT_TRUE(x == -15 || x == 0 || x == 15) << x;
    }
    // The check on maxZ keeps the numbers within 0 to segments - 1, so this many different ones
    // means that no segment is empty.
    EXPECT_EQ(static_cast<int>(perSegment.size()), segments);
    EXPECT_EQ(static_cast<int>(started.size()), segments);
    for (const auto& [k, n] : perSegment) EXPECT_TRUE(n == 20 || n == 30 || n == 40) << "segment " << k << ": " << n;
  }
}

TEST(ObservableChecks, ACoinTakenOnTheBikeCountsFour) {
  const char* const kCoins = "GameScript.currentCoinsCollected";
  const char* const kBike = "PlayerController.bikeActivated";
  const Trace t = simulate("bike_coins.txt", 1, 660, {kBike, kCoins});
  int onBike = 0;
  // Starts at frame 2, because what was taken in a frame is the difference from the frame before.
  for (long f = 2; f <= t.frames(); ++f) {
    const int added = t.at(f)[kCoins].get<int>() - t.at(f - 1)[kCoins].get<int>();
    if (added == 0) continue;
    const bool before = t.at(f - 1)[kBike] == true, after = t.at(f)[kBike] == true;
    const bool riding = before && after;
    // In the frame the ride starts or ends the coin may fall on either side of the change.
    if (before != after) {
      EXPECT_TRUE(added == 1 || added == 4) << "frame " << f << ": " << added;
    } else {
      // Expects exactly one coin's worth per frame, so the script and seed must not let two coins
      // be taken in the same frame.
      EXPECT_EQ(added, riding ? 4 : 1) << "frame " << f;
    }
    onBike += riding;
  }
  // Without a coin taken in mid-ride the loop would pass while checking nothing about the bike.
  EXPECT_GT(onBike, 0) << "no coin taken on the bike";
}

TEST(ObservableChecks, TheMagnetPullsCoinsByTheirDistanceAheadOfTheCharacter) {
  const char* const kCoins = "CollectiblesScript.looseCoins";
  const Trace t = simulate("glider_trail.txt", 1, 720,
                           {"PlayerController.playerX", "PlayerController.playerY", kZ, "PlayerController.magnetActivated",
                            kCoins});
  // The limits belong to the nearer band: 40 ahead still gives 0.3 and 60 still gives 0.2. Beyond
  // 80 the coin is not pulled, while one behind the character has a negative distance and gets
  // 0.3.
  auto factorFor = [](double d) { return d <= 40 ? 0.3 : d <= 60 ? 0.2 : d <= 80 ? 0.1 : 0.0; };
  // The blend factor each pulled coin took, by its distance ahead (coins update after the
  // character, so they aim at its position of the same frame).
  std::map<int, double> nearest;  // probe distance → distance seen closest to it
  std::map<int, double> factorAt;
  int pairs = 0;
  for (long f = 2; f <= t.frames(); ++f) {
    const json& now = t.at(f);
    // The magnet must be on in both frames, so the frames where it switches on or off are left
    // out.
    if (now["PlayerController.magnetActivated"] != true || t.at(f - 1)["PlayerController.magnetActivated"] != true) continue;
    // Coins are matched by id, because others may be added or taken between the two frames and
    // their places in the list then shift. A coin with no entry here is new and has no earlier
    // position to compare.
    std::map<long long, json> before;
    for (const json& c : t.at(f - 1)[kCoins]) before[c[0].get<long long>()] = c;
    const double px = now["PlayerController.playerX"], py = now["PlayerController.playerY"], pz = now[kZ];
    for (const json& c : now[kCoins]) {
      auto it = before.find(c[0].get<long long>());
      if (it == before.end()) continue;
      const json& p0 = it->second;
      // Uses the coin's z from the frame before and the character's z from this one, the same pair
      // of values the coin itself goes by when it moves.
      const double d = p0[3].get<double>() - pz;
      // The aim is a point 5 above and 10 ahead of the character, not the character itself.
      const double target[3] = {px, py + 5, pz + 10};
      const double want = factorFor(d);
      for (int axis = 0; axis < 3; ++axis) {
        const double a = p0[1 + axis], b = c[1 + axis];
        // Each axis covers the same share of the way to the aim. A coin 50 ahead is 40 from the
        // aim in z and takes 0.2 of that, so it moves 8 closer and ends 42 ahead.
        EXPECT_NEAR(b, a + want * (target[axis] - a), 1e-6) << "frame " << f << ", coin " << c[0] << " " << d << " ahead";
      }
      ++pairs;
      const double span = target[2] - p0[3].get<double>();
      for (int probe : {30, 50, 90}) {
        // Keeps the coin seen closest to each probe distance. The count is tested first, so
        // nearest[] is not read before it has a value.
        if (!nearest.count(probe) || std::abs(d - probe) < std::abs(nearest[probe] - probe)) {
          nearest[probe] = d;
          // The factor is worked back from how far the coin moved in z. A coin already level with
          // the aim has no distance to divide by and is recorded as 0.
          factorAt[probe] = std::abs(span) > 1e-9 ? (c[3].get<double>() - p0[3].get<double>()) / span : 0;
        }
      }
    }
  }
  ASSERT_GT(pairs, 0);
  // In the order of the probes: 30 ahead lies in the 0.3 band, 50 in the 0.2 band and 90 out of
  // reach.
  const double expected[] = {0.3, 0.2, 0.0};
  int i = 0;
  for (int probe : {30, 50, 90}) {
    // Staying within 5 of the probe keeps the sample inside one band, for example 45 to 55 for the
    // middle one. A probe for which nothing was recorded reads as 0 and fails here.
    EXPECT_NEAR(nearest[probe], probe, 5) << "no coin seen near " << probe << " ahead";
    EXPECT_NEAR(factorAt[probe], expected[i++], 1e-9) << "at " << nearest[probe] << " ahead";
  }
}

}  // namespace
