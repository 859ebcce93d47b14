// Situations that used to break a run, from outside: the headless simulator plays the scripts
// under tools/checks (a knock in a roll, a jump or a punch, a landing cut short, the glider's end
// with lanes and x, five minutes of passing vehicles) and these tests read the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/Simulate.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kChecks = fs::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks";
constexpr int kFramesPerSecond = 60;
constexpr int kPageSaveMe = 11;
const char* const kState = "PlayerController.state";
const char* const kX = "PlayerController.playerX";
const char* const kLane = "PlayerController.lane";

// The trace of one run: frame f is at(f).
struct Trace {
  std::vector<json> lines;
  const json& at(long f) const { return lines.at(static_cast<size_t>(f - 1)); }
  long frames() const { return static_cast<long>(lines.size()); }
  // First frame from `from` on where pred holds, or 0.
  template <class Pred>
  long first(Pred pred, long from = 1) const {
    for (long f = std::max(from, 1L); f <= frames(); ++f)
      if (pred(at(f))) return f;
    return 0;
  }
};

Trace simulate(const std::string& script, int seed, long frames, const std::vector<std::string>& fields) {
  return {testing_support::simulate({.script = kChecks / script, .frames = frames, .trace = fields, .seed = seed})};
}

TEST(RunFaultChecks, ASecondKnockInARollAJumpOrAPunchEndsInTheFallTheCaptureAndTheSaveMePage) {
  struct Case {
    const char* script;
    const char* move;
  };
  for (const Case& c : {Case{"knock_in_roll.txt", "Roll"}, Case{"knock_in_punch.txt", "Punch"},
                        Case{"knock_in_jump.txt", "JumpRotate"}}) {
    SCOPED_TRACE(c.script);
    const Trace t = simulate(c.script, 59, 1100,
                             {kState, "PlayerController.fallStumble", "GameScript.gameSpeed", "UIManagerScript.currentPage"});
    // The knock: the run stops with the fatal fall asked for, in the middle of the move.
    const long knock = t.first([](const json& j) { return j["PlayerController.fallStumble"] == true; });
    ASSERT_GT(knock, 0) << "no second knock: the seed no longer lays the bin where the script swerves";
    EXPECT_EQ(t.at(knock)[kState], c.move);
    EXPECT_EQ(t.at(knock)["GameScript.gameSpeed"], 0.0);
    const long fell = t.first([](const json& j) { return j[kState] == "FallStumble"; }, knock);
    ASSERT_GT(fell, 0) << "the character stands frozen in its " << c.move;
    EXPECT_LE(fell - knock, kFramesPerSecond) << "later than a second after the knock";
    const long captured = t.first([](const json& j) { return j[kState] == "EndCutscene"; }, fell);
    ASSERT_GT(captured, 0);
    const long saveMe = t.first([](const json& j) { return j["UIManagerScript.currentPage"] == kPageSaveMe; }, captured);
    EXPECT_GT(saveMe, 0) << "no save-me page";
  }
}

TEST(RunFaultChecks, AJumpThatCutsTheGlidersLandingShortBringsThePunchButtonBack) {
  const Trace t = simulate("glider_landing_jump.txt", 3, 1000, {kState, "PlayerController.hidePowerButtons"});
  const long land = t.first([](const json& j) { return j[kState] == "Land"; });
  ASSERT_GT(land, 0);
  EXPECT_TRUE(t.at(land)["PlayerController.hidePowerButtons"]);
  const long jump = t.first([](const json& j) { return j[kState] == "Jump" || j[kState] == "JumpRotate"; }, land);
  ASSERT_GT(jump, 0);
  EXPECT_EQ(t.at(jump - 1)[kState], "Land") << "the jump cut the landing short";
  EXPECT_FALSE(t.at(jump)["PlayerController.hidePowerButtons"]);
  // The script's click on the punch button at 960 has found it on screen (the run would
  // have stopped with an error otherwise) and punched.
  EXPECT_EQ(t.at(960)[kState], "Punch");
}

TEST(RunFaultChecks, ARunRestartedDuringTheGliderHasItsPunchButton) {
  const Trace t = simulate("glider_restart.txt", 3, 810, {kState, "PlayerController.hidePowerButtons"});
  EXPECT_EQ(t.at(510)[kState], "Glider");
  EXPECT_EQ(t.at(600)[kState], "StartLookBack") << "the restart's opening";
  // The script's click on the punch button at 800 has found it on screen and punched.
  EXPECT_EQ(t.at(800)[kState], "Punch");
  EXPECT_FALSE(t.at(800)["PlayerController.hidePowerButtons"]);
}

TEST(RunFaultChecks, AfterTheGlidersEndTheCharacterLandsOnItsLanesXAndTheNextLaneChangeIsOneLane) {
  struct Case {
    const char* script;
    double nextLaneX;  // where the script's next lane button takes the character
  };
  for (const Case& c : {Case{"glider_fall_roll.txt", 15}, Case{"glider_end_lane_change.txt", -15}}) {
    SCOPED_TRACE(c.script);
    const Trace t = simulate(c.script, 3, 1000, {kState, kX, "PlayerController.playerY", kLane});
    const long fall = t.first([](const json& j) { return j[kState] == "Fall"; });
    ASSERT_GT(fall, 0);
    const long land = t.first([](const json& j) { return j[kState] == "Land"; }, fall);
    ASSERT_GT(land, 0);
    for (long f = fall; f <= land + 1; ++f) {
      EXPECT_GE(t.at(f)["PlayerController.playerY"].get<double>(), 0) << "frame " << f;
      if (f > fall) {
        EXPECT_LE(t.at(f - 1)["PlayerController.playerY"].get<double>() - t.at(f)["PlayerController.playerY"].get<double>(),
                  6 + 1e-9)
            << "frame " << f << ": a drop faster than the fall";
      }
    }
    // On the ground: lane and x agree from the first frame on, whatever the character does.
    const long ran = t.first([](const json& j) { return j[kState] == "Run"; }, land);
    ASSERT_GT(ran, 0);
    for (long f = land + 1; f <= ran; ++f) {
      EXPECT_EQ(t.at(f)[kLane], "Center") << "frame " << f;
      EXPECT_EQ(t.at(f)[kX].get<double>(), 0.0) << "frame " << f << " in " << t.at(f)[kState];
    }
    // The next lane button: one lane in five frames at level 0.
    EXPECT_EQ(t.at(939)[kX].get<double>(), 0.0);
    EXPECT_EQ(t.at(944)[kX].get<double>(), c.nextLaneX);
    EXPECT_EQ(t.at(944)[kLane], c.nextLaneX > 0 ? "Right" : "Left");
  }
}

TEST(RunFaultChecks, OneLongRunPassesTenAutosAndTwentyContainerTrucks) {
  struct Case {
    const char* script;
    const char* counter;
    int target;
  };
  for (const Case& c : {Case{"long_run_autos.txt", "MissionsPack.mission3_Auto", 10},
                        Case{"long_run_trucks.txt", "MissionsPack.mission2_Trucks", 20}}) {
    SCOPED_TRACE(c.script);
    const Trace t = simulate(c.script, 5, 18000, {kState, c.counter});
    const std::set<std::string> crashes = {"FallBack", "FallFront", "FallStumble", "FallInPit", "VehicleHit", "EnemyHit"};
    for (long f = 1; f <= t.frames(); ++f) ASSERT_FALSE(crashes.count(t.at(f)[kState])) << "a crash at frame " << f;
    const long done = t.first([&](const json& j) { return j[c.counter].get<int>() >= c.target; });
    EXPECT_GT(done, 0) << "only " << t.at(t.frames())[c.counter] << " of " << c.target;
    // Each laying of a vehicle's piece counts once: the count never jumps.
    for (long f = 2; f <= t.frames(); ++f)
      ASSERT_LE(t.at(f)[c.counter].get<int>() - t.at(f - 1)[c.counter].get<int>(), 1) << "frame " << f;
  }
}

}  // namespace
