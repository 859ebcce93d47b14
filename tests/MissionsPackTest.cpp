// Mission packs: stored form of the flags, repair of damaged values, judgement and pack
// promotion, counter caps and the state once every mission is complete.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "support/SceneFixture.h"

using velmora::MissionsPack;

namespace {

// FreshProfileIsSetUpWithPackOneCurrent wants these keys written on a first start. It checks
// presence and value separately, so a key that was never stored cannot pass as a stored zero.
const char* const kKeptKeys[] = {"mission1_Roll",       "mission1_Goons",  "mission1_Diamonds",
                                 "mission2_Trucks",     "mission2_GliderCoins", "mission2_Skates",
                                 "mission2_MagnetCoins", "mission5_RollLeftLane"};

// Expected strings come from the game's own formatter, so comparing with them proves which flags
// were stored but not how they are written. The spelled-out strings in the first two tests pin the
// layout itself.
std::string joinFlags(const std::vector<int>& f) { return MissionsPack::formatMissions(f); }

// Twenty flags: the first `done` are complete, plus any extra indices.
std::vector<int> flagsWith(int done, std::vector<int> extra = {}) {
  // Indices run from 0 across the packs, four to a pack: index i is slot i % 4 of pack i / 4 + 1,
  // so index 10 is the third mission of pack 3. The writes below are unchecked, so `done` and
  // `extra` must stay within TOTAL_MISSIONS.
  std::vector<int> f(MissionsPack::TOTAL_MISSIONS, 0);
  for (int i = 0; i < done; ++i) f[i] = 1;
  for (int i : extra) f[i] = 1;
  return f;
}

// A scene holding only the mission packs, over a profile store that outlives reboots.
class MissionsPackTest : public testing_support::SceneFixture {
 protected:
  // A fresh start of the game over the same profile.
  void boot() {
    // The scene is replaced but the profile is kept, so a second boot() acts as a restart that
    // sees what the first one stored. The repair test also needs each boot to start with an empty
    // log: it expects one line after the first start and none after the second.
    freshScene();
    engine::GameObject& o = scene->create("MissionsPack");
    scene->add(o, std::make_unique<MissionsPack>(), "MissionsPack");
    scene->setUpNew();
  }
  void frame(int n = 1) {
    // Time advances before the step, so the scene runs with the new frame's clock. The timing test
    // below counts 60 frames to a second, which makes frame(60 * 19) nineteen seconds.
    for (int i = 0; i < n; ++i) {
      engine::Time::advance();
      scene->step(engine::Time::deltaTime());
    }
  }
  void storeFlags(const std::vector<int>& f) {
    // Marks the profile as already set up, so the next boot() reads the stored flags instead of
    // treating the profile as new. Both values must be in place before boot().
    profile.setInt("SetMissionPacks", 1);
    profile.setString("Missions", joinFlags(f));
  }
  std::vector<int> liveFlags() const {
    std::vector<int> out;
    // Rows are joined in pack order, which gives the same numbering as flagsWith() and the stored
    // string, so the three can be compared directly. The table is static and is read without an
    // instance.
    for (const auto& row : MissionsPack::missions) out.insert(out.end(), row.begin(), row.end());
    return out;
  }
};

TEST_F(MissionsPackTest, FreshProfileIsSetUpWithPackOneCurrent) {
  boot();
  EXPECT_EQ(profile.getInt("SetMissionPacks"), 1);
  for (const char* k : kKeptKeys) {
    EXPECT_TRUE(profile.hasKey(k)) << k;
    EXPECT_EQ(profile.getInt(k), 0) << k;
  }
  std::string stored = profile.getString("Missions");
  EXPECT_EQ(stored, "0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
  // Twenty digits and nineteen bars between them make 39 characters, with no bar at the end.
  EXPECT_EQ(stored.size(), 39u);
  // The pack number counts from 1 and its index from 0. They stay one apart while a pack is open;
  // the last test shows where that stops.
  EXPECT_EQ(MissionsPack::currMission, 1);
  EXPECT_EQ(MissionsPack::currMissionIndex, 0);
  ASSERT_NE(MissionsPack::MP, nullptr);
  EXPECT_EQ(MissionsPack::MP->missionArray, flagsWith(0));
  // Setting up a new profile is not a repair, so it must not log one.
  EXPECT_TRUE(engine::Log::lines().empty());
}

TEST_F(MissionsPackTest, StoredFlagsRoundTripAndPickTheCurrentPack) {
  struct Case {
    std::vector<int> flags;
    int pack;
  };
  // The current pack is the first one with an open mission, whatever is done later. In
  // flagsWith(8, {10}) packs 1 and 2 are full and pack 3 reads 0, 0, 1, 0, so pack 3 is current.
  // flagsWith(19) leaves just the last mission open and gives pack 5.
  const Case cases[] = {
      {flagsWith(0), 1},
      {flagsWith(3), 1},
      {flagsWith(4), 2},
      {flagsWith(8, {10}), 3},
      {flagsWith(0, {1, 2, 3}), 1},  // an open first slot keeps pack 1 current
      {flagsWith(19), 5},
  };
  for (const Case& c : cases) {
    storeFlags(c.flags);
    boot();
    EXPECT_EQ(liveFlags(), c.flags) << joinFlags(c.flags);
    EXPECT_EQ(MissionsPack::currMission, c.pack) << joinFlags(c.flags);
    EXPECT_EQ(MissionsPack::currMissionIndex, c.pack - 1);
    MissionsPack::MP->checkForMissions();  // nothing met: writes back exactly what was read
    EXPECT_EQ(profile.getString("Missions"), joinFlags(c.flags));
    // The streamed message is evaluated only when the check fails, which means the log has a line,
    // so front() is not called on an empty list.
    EXPECT_TRUE(engine::Log::lines().empty()) << engine::Log::lines().front();
  }
  // The layout the stored form promises: eight ones, then 0, 0, 1, 0, then eight zeros.
  EXPECT_EQ(joinFlags(flagsWith(8, {10})), "1|1|1|1|1|1|1|1|0|0|1|0|0|0|0|0|0|0|0|0");
}

TEST_F(MissionsPackTest, DamagedFlagsAreRebuiltKeepingWhatCanBeRead) {
  struct Case {
    const char* name;
    bool present;
    std::string text;
    std::vector<int> expected;
    int pack;
  };
  // Nineteen ones, one piece short of a full set. The repair has to fill the missing last flag
  // with 0, which leaves pack 5 current.
  const std::string nineteenDone = joinFlags(std::vector<int>(19, 1));
  // Each piece is judged by itself: one that cannot be read becomes 0 and the pieces after it
  // still count. With x at index 4 the 1 at index 5 survives, giving flagsWith(4, {5}). Pieces
  // beyond the twentieth are dropped. A piece such as " 1" or "+1" keeps its value, but the string
  // still counts as damaged and is rewritten in the plain form.
  const Case cases[] = {
      {"missing", false, "", flagsWith(0), 1},
      {"empty", true, "", flagsWith(0), 1},
      {"19 pieces", true, nineteenDone, flagsWith(19), 5},
      {"21 pieces", true, joinFlags(flagsWith(5)) + "|1", flagsWith(5), 2},
      {"not a number", true, "1|1|1|1|x|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0", flagsWith(4, {5}), 2},
      {"spaces and plus", true, "1|1| 1|+1|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", flagsWith(5), 2},
      {"trailing bar", true, joinFlags(flagsWith(9)) + "|", flagsWith(9), 3},
      {"too large", true, "1|1|1|1|99999999999|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", flagsWith(4), 2},
  };
  for (const Case& c : cases) {
    // The profile outlives boot(), so without this a case would start from the value repaired in
    // the case before it.
    profile.clearAll();
    profile.setInt("SetMissionPacks", 1);
    if (c.present) profile.setString("Missions", c.text);
    boot();
    EXPECT_EQ(liveFlags(), c.expected) << c.name;
    EXPECT_EQ(MissionsPack::currMission, c.pack) << c.name;
    EXPECT_EQ(profile.getString("Missions"), joinFlags(c.expected)) << c.name;
    // An assertion that stops the test, because front() below needs a line to exist. It also holds
    // the repair to a single message, however many pieces were bad.
    ASSERT_EQ(engine::Log::lines().size(), 1u) << c.name;
    const std::string& line = engine::Log::lines().front();
    if (c.present) {
      EXPECT_NE(line.find("damaged"), std::string::npos) << line;
      // By now the repaired form has replaced the value in the profile, so the log line is where
      // the original text can still be found.
      EXPECT_NE(line.find("\"" + c.text + "\""), std::string::npos) << line;
    } else {
      EXPECT_NE(line.find("missing"), std::string::npos) << line;
    }
    // The repaired value is read back cleanly at the next start.
    boot();
    EXPECT_TRUE(engine::Log::lines().empty()) << c.name;
    EXPECT_EQ(liveFlags(), c.expected) << c.name;
  }
}

TEST_F(MissionsPackTest, CompletingAPackPromotesAndSwapsTheKeptCounters) {
  // With slots 1 to 3 done and 49 rolls stored, a single roll finishes pack 1.
  storeFlags(flagsWith(0, {1, 2, 3}));  // only the roll mission is open
  profile.setInt("mission1_Roll", 49);
  profile.setInt("mission2_Trucks", 7);
  boot();
  EXPECT_EQ(MissionsPack::mission1_Roll, 49);
  EXPECT_EQ(MissionsPack::mission2_Trucks, 0) << "only the current pack's counters are loaded";

  // The roll brings the counter to 50 but raises no flag by itself. chkMissions asks for a
  // judgement, which the next frame carries out and then clears the request.
  MissionsPack::countRoll(false);
  MissionsPack::chkMissions = true;
  frame();
  EXPECT_FALSE(MissionsPack::chkMissions);
  EXPECT_EQ(MissionsPack::currMission, 2);
  EXPECT_EQ(MissionsPack::currMissionIndex, 1);
  EXPECT_EQ(profile.getString("Missions"), joinFlags(flagsWith(4)));
  // Promotion has to save the old pack's counters before it moves on. The stored 49 becoming 50
  // shows the last roll was not lost in the change.
  EXPECT_EQ(profile.getInt("mission1_Roll"), 50) << "the completed pack saves its own counters";
  EXPECT_EQ(MissionsPack::mission2_Trucks, 7) << "the next pack's counters are loaded";

  // Pack 1's counters no longer move.
  MissionsPack::countRoll(false);
  EXPECT_EQ(MissionsPack::mission1_Roll, 50);
}

TEST_F(MissionsPackTest, JudgementMarksOnlyMetMissionsOfTheCurrentPack) {
  // `meet` brings about one mission's condition in the given pack, by setting a counter or sending
  // events. `slot` is that mission's place within the pack, from 0 to 3.
  struct Case {
    int pack;
    std::function<void()> meet;
    int slot;
  };
  // Most rows sit exactly on the goal. Packs 3 and 4 both judge mission3_Score, against 400000 and
  // 1000000, and the row with 999999 shows that one point short leaves the score mission open
  // while the lane mission is marked.
  const Case cases[] = {
      {1, [] { MissionsPack::mission1_Goons = 20; }, MissionsPack::GOONS_20},
      {1, [] { MissionsPack::countMegaCoin(); MissionsPack::countMegaCoin(); }, MissionsPack::COINS_2000_1R},
      {1, [] { MissionsPack::mission1_Diamonds = 10; }, MissionsPack::DIAMONDS_10},
      {2, [] { MissionsPack::mission2_MagnetCoins = 5000; }, MissionsPack::MAGNET_COINS_5000},
      {3, [] { MissionsPack::mission3_Score = 400000; }, MissionsPack::SCORE_400000_1R},
      {3, [] { for (int i = 0; i < 5; ++i) MissionsPack::countRevive(); }, MissionsPack::URN_5_1R},
      {4, [] { MissionsPack::mission3_Score = 1000000; }, MissionsPack::SCORE_1000000_1R},
      {4, [] { MissionsPack::mission3_Score = 999999; MissionsPack::mission4_NoLaneChange = true; },
       MissionsPack::NO_TURN_20_SEC},
      {5, [] { for (int i = 0; i < 51; ++i) MissionsPack::countRoll(true); }, MissionsPack::ROLL_LEFT_LANE_50},
  };
  for (const Case& c : cases) {
    profile.clearAll();
    // Filling the packs before it makes the wanted pack current with nothing done in it: pack 4
    // needs (4 - 1) * 4 = 12 flags.
    storeFlags(flagsWith((c.pack - 1) * 4));
    boot();
    ASSERT_EQ(MissionsPack::currMission, c.pack);
    c.meet();
    MissionsPack::MP->checkForMissions();
    // The slot is turned into a flat index, so slot s of pack 4 is flag 12 + s. Comparing the
    // whole list also catches a flag raised by mistake in another pack.
    std::vector<int> expected = flagsWith((c.pack - 1) * 4, {(c.pack - 1) * 4 + c.slot});
    EXPECT_EQ(liveFlags(), expected) << "pack " << c.pack << " slot " << c.slot;
    EXPECT_EQ(profile.getString("Missions"), joinFlags(expected));
    EXPECT_EQ(MissionsPack::currMission, c.pack);
  }
}

TEST_F(MissionsPackTest, CountersStopAtTheirLimits) {
  struct Case {
    const char* name;
    int pack;
    std::function<void()> event;
    int times;
    // Points at a static counter, so it stays valid across the boot() each case makes and can be
    // read after the events.
    const int* counter;
    int expected;
  };
  // The capped rows send more events than the goal and expect the counter to rest on it: 60 rolls
  // give 50. The two pack 5 rows run past their goals to show those counters have no cap. The last
  // row shows that an event for a pack that is not current moves nothing.
  const Case cases[] = {
      {"rolls", 1, [] { MissionsPack::countRoll(false); }, 60, &MissionsPack::mission1_Roll, 50},
      {"left-lane rolls, no cap", 5, [] { MissionsPack::countRoll(true); }, 60, &MissionsPack::mission5_RollLeftLane, 60},
      {"rolls outside the left lane", 5, [] { MissionsPack::countRoll(false); }, 5, &MissionsPack::mission5_RollLeftLane, 0},
      {"goons", 1, [] { MissionsPack::countGoonKnockedDown(); }, 25, &MissionsPack::mission1_Goons, 20},
      {"goons in pack 5, no cap", 5, [] { MissionsPack::countGoonKnockedDown(); }, 25, &MissionsPack::mission5_Goons, 25},
      {"diamonds", 1, [] { MissionsPack::countDiamond(); }, 12, &MissionsPack::mission1_Diamonds, 10},
      {"trucks", 2, [] { MissionsPack::countTruckPassed(); }, 21, &MissionsPack::mission2_Trucks, 20},
      {"skates", 2, [] { MissionsPack::countSkates(); }, 11, &MissionsPack::mission2_Skates, 10},
      {"glider coins", 2, [] { MissionsPack::countCoin(true, false); }, 2005, &MissionsPack::mission2_GliderCoins, 2000},
      {"magnet coins with glider", 2, [] { MissionsPack::countCoin(true, true); }, 3, &MissionsPack::mission2_MagnetCoins, 3},
      {"coins: one each", 1, [] { MissionsPack::countCoin(false, false); }, 3, &MissionsPack::mission1_Coins, 3},
      {"rolls while pack 2 is current", 2, [] { MissionsPack::countRoll(false); }, 5, &MissionsPack::mission1_Roll, 0},
  };
  for (const Case& c : cases) {
    profile.clearAll();
    storeFlags(flagsWith((c.pack - 1) * 4));
    boot();
    // No frame runs and no judgement is asked for, so reaching a goal here cannot promote the pack
    // and stop the counting halfway.
    for (int i = 0; i < c.times; ++i) c.event();
    EXPECT_EQ(*c.counter, c.expected) << c.name;
  }
}

TEST_F(MissionsPackTest, ResetRequestClearsTheRunCountersBeforeAJudgement) {
  storeFlags(flagsWith(12));  // pack 4 current
  boot();
  // Lets the clock move on from the start, so the time stamp checked below has to come from the
  // reset.
  frame(30);
  MissionsPack::mission4_Handi = 5;
  MissionsPack::mission4_Bike = 5;
  MissionsPack::mission3_Score = 2000000;
  MissionsPack::mission4_NoLaneChange = true;
  // Both requests are raised for the same frame. The score is over the million and the lane flag
  // is set, so a judgement made before the reset would mark two missions of pack 4.
  MissionsPack::resetMissionVariable = true;
  MissionsPack::chkMissions = true;
  frame();
  EXPECT_FALSE(MissionsPack::resetMissionVariable);
  EXPECT_EQ(MissionsPack::mission4_Handi, 0);
  EXPECT_EQ(MissionsPack::mission3_Score, 0);
  EXPECT_FALSE(MissionsPack::mission4_NoLaneChange);
  // The reset also restarts the lane-change clock at the current frame, so time from before it
  // does not count towards the twenty seconds.
  EXPECT_FLOAT_EQ(MissionsPack::mission4_LastTurnTime, static_cast<float>(engine::Time::time()));
  EXPECT_EQ(liveFlags(), flagsWith(12)) << "the judgement saw the cleared counters";
}

TEST_F(MissionsPackTest, TwentySecondsWithoutALaneChangeCountFromTheReset) {
  storeFlags(flagsWith(12));
  boot();
  // The reset is a request that a frame has to serve, hence the single frame before the nineteen
  // seconds are counted.
  MissionsPack::resetMissionVariable = true;
  frame();
  frame(60 * 19);
  // The test calls this after the time has run because it is the step that compares the clock with
  // the last lane change and sets the flag.
  MissionsPack::countInputStep();
  EXPECT_FALSE(MissionsPack::mission4_NoLaneChange);
  MissionsPack::countPlayerLaneChange();  // restarts the clock
  // Now 38 seconds after the reset but 19 after the lane change, so a clock the change had not
  // restarted would already have set the flag.
  frame(60 * 19);
  MissionsPack::countInputStep();
  EXPECT_FALSE(MissionsPack::mission4_NoLaneChange);
  // 19 * 60 + 61 = 1201 frames since the change, one more than twenty seconds, so the result does
  // not hang on how the exact limit is rounded.
  frame(61);
  MissionsPack::countInputStep();
  EXPECT_TRUE(MissionsPack::mission4_NoLaneChange);
  MissionsPack::countPlayerLaneChange();  // a later change does not undo it
  MissionsPack::MP->checkForMissions();
  EXPECT_EQ(MissionsPack::missions[3][MissionsPack::NO_TURN_20_SEC], 1);
}

TEST_F(MissionsPackTest, EveryMissionCompleteKeepsTheBonusMultiplierAfterARestart) {
  // Just the last mission of pack 5 is open; the 20 goons set below meet it.
  storeFlags(flagsWith(19));
  profile.setInt("mission5_RollLeftLane", 50);
  boot();
  ASSERT_EQ(MissionsPack::currMission, 5);
  MissionsPack::mission5_Goons = 20;
  MissionsPack::chkMissions = true;
  frame();
  EXPECT_EQ(profile.getString("Missions"), joinFlags(flagsWith(20)));
  EXPECT_TRUE(MissionsPack::allComplete());
  // With no pack left the number moves on to 6, while the index stays at 4 so that it still points
  // at the last of the five packs.
  EXPECT_EQ(MissionsPack::currMission, 6);
  EXPECT_EQ(MissionsPack::currMissionIndex, 4);

  // The stored flags alone have to bring back this end state after a restart.
  boot();
  EXPECT_EQ(MissionsPack::currMission, 6);
  EXPECT_EQ(MissionsPack::currMissionIndex, 4);
  EXPECT_EQ(MissionsPack::mission5_RollLeftLane, 0) << "no pack is current: nothing is loaded";
  // No counter moves and a judgement changes nothing.
  MissionsPack::countRoll(true);
  MissionsPack::countDiamond();
  EXPECT_EQ(MissionsPack::mission5_RollLeftLane, 0);
  EXPECT_EQ(MissionsPack::mission5_Diamond, 0);
  MissionsPack::MP->checkForMissions();
  EXPECT_EQ(MissionsPack::currMission, 6);
  // The live counter is 0 here, so the stored 50 also proves that the judgement did not save over
  // it.
  EXPECT_EQ(profile.getInt("mission5_RollLeftLane"), 50);
  EXPECT_TRUE(engine::Log::lines().empty());
}

}  // namespace
