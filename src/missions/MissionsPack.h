#pragma once
// The five mission packs of four missions each: completion flags, the current pack (which is
// also the run's score multiplier), the mission counters and their stored form in the profile.
//
// Everything other components touch is class-wide, so that gameplay code advances a counter
// in place with a pack test and an increment. The count* helpers below are exactly that and
// are inline; code may also write the fields directly.
#include <array>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Time.h"

namespace velmora {

class MissionsPack : public engine::Component {
 public:
  static constexpr int TOTAL_MISSION_PACKS = 5;
  static constexpr int MISSIONS_PER_PACK = 4;
  static constexpr int TOTAL_MISSIONS = TOTAL_MISSION_PACKS * MISSIONS_PER_PACK;
  // Multiplier once every mission is complete: the last pack's title promises it.
  static constexpr int ALL_COMPLETE_MULTIPLIER = 6;

  // Slots of each pack (the enumerator's value is its column in `missions`).
  enum MP_1 { ROLL_50 = 0, GOONS_20 = 1, COINS_2000_1R = 2, DIAMONDS_10 = 3 };
  enum MP_2 { AVOID_20_TRUCKS = 0, GLIDER_COINS_2000 = 1, SKATES_10 = 2, MAGNET_COINS_5000 = 3 };
  enum MP_3 { AUTO_10_1R = 0, MASK_5_1R = 1, SCORE_400000_1R = 2, URN_5_1R = 3 };
  enum MP_4 { HANDI_5_1R = 0, BIKE_5_1R = 1, SCORE_1000000_1R = 2, NO_TURN_20_SEC = 3 };
  enum MP_5 { COINS_10000_1R = 0, DIAMOND_20_1R = 1, ROLL_LEFT_LANE_50 = 2, GOONS_20_1R = 3 };

  using Flags = std::array<std::array<int, MISSIONS_PER_PACK>, TOTAL_MISSION_PACKS>;

  // ---- Class-wide state -------------------------------------------------------------------
  // Completion flags, row = pack index, column = slot; 0 = open, 1 = complete.
  static inline Flags missions{};
  // Number of the current pack, 1..5, and the score multiplier of a run. With every mission
  // complete it is ALL_COMPLETE_MULTIPLIER while currMissionIndex stays on the last pack.
  static inline int currMission = 1;
  static inline int currMissionIndex = 0;
  static inline MissionsPack* MP = nullptr;
  // Requests served in the next per-frame step, the reset before the judgement.
  static inline bool resetMissionVariable = false;
  static inline bool chkMissions = false;

  // Pack 1.
  static inline int mission1_Roll = 0;      // kept across runs
  static inline int mission1_Goons = 0;     // kept across runs
  static inline int mission1_Coins = 0;     // per run
  static inline int mission1_Diamonds = 0;  // kept across runs
  // Pack 2 (all kept across runs).
  static inline int mission2_Trucks = 0;
  static inline int mission2_GliderCoins = 0;
  static inline int mission2_Skates = 0;
  static inline int mission2_MagnetCoins = 0;
  // Packs 3 and 4 (per run; mission3_Score also serves pack 4's score mission).
  static inline int mission3_Auto = 0;
  static inline int mission3_Mask = 0;
  static inline int mission3_Score = 0;
  static inline int mission3_Urn = 0;
  static inline int mission4_Handi = 0;
  static inline int mission4_Bike = 0;
  static inline bool mission4_NoLaneChange = false;
  static inline float mission4_LastTurnTime = 0;  // game-clock seconds
  // Pack 5.
  static inline int mission5_Diamond = 0;       // per run
  static inline int mission5_RollLeftLane = 0;  // kept across runs, no cap
  static inline int mission5_Goons = 0;         // per run

  // Targets of the capped counters.
  static inline int mission1_Roll_Limit = 50;
  static inline int mission1_Goons_Limit = 20;
  static inline int mission1_Diamonds_Limit = 10;
  static inline int mission2_Trucks_Limit = 20;
  static inline int mission2_GliderCoins_Limit = 2000;
  static inline int mission2_Skates_Limit = 10;
  static inline int mission2_MagnetCoins_Limit = 5000;

  // ---- Instance ---------------------------------------------------------------------------
  // Flat copy of `missions` as stored: entry = pack index * 4 + slot.
  std::vector<int> missionArray;

  // ---- Component --------------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  // ---- Operations -------------------------------------------------------------------------
  void SetMissionPacksPrefs();
  void populateMissionsArray();
  void resetMissionVariables();
  void updateMissions();
  void updatePrefsMissionArray();
  void checkForMissions();

  // ---- Stored form of the flags -------------------------------------------------------------
  // Decimal values joined by "|".
  static std::string formatMissions(const std::vector<int>& flags);
  static void formatMissionsInto(const std::vector<int>& flags, std::string& out);
  // Splits at every "|". Fills `flags` with exactly TOTAL_MISSIONS entries and returns true
  // when the text is well formed; otherwise rebuilds what can be read (unreadable or missing
  // entries are open) and returns false.
  static bool parseMissions(const std::string& text, std::vector<int>& flags);
  static bool allComplete();

  // ---- Counting helpers for gameplay code (a pack test and an increment) ---------------------
  static void countRoll(bool inLeftLane) {
    if (currMission == 1 && mission1_Roll < mission1_Roll_Limit) ++mission1_Roll;
    if (currMission == 5 && inLeftLane) ++mission5_RollLeftLane;
  }
  static void countGoonKnockedDown() {
    if (currMission == 1 && mission1_Goons < mission1_Goons_Limit) ++mission1_Goons;
    if (currMission == 5) ++mission5_Goons;
  }
  static void countCoin(bool gliding, bool magnetOn) {
    if (currMission == 1) ++mission1_Coins;
    if (currMission == 2 && gliding && mission2_GliderCoins < mission2_GliderCoins_Limit) ++mission2_GliderCoins;
    if (currMission == 2 && magnetOn && mission2_MagnetCoins < mission2_MagnetCoins_Limit) ++mission2_MagnetCoins;
  }
  static void countDiamond() {
    if (currMission == 1 && mission1_Diamonds < mission1_Diamonds_Limit) ++mission1_Diamonds;
    if (currMission == 5) ++mission5_Diamond;
  }
  static void countSkates() {
    if (currMission == 2 && mission2_Skates < mission2_Skates_Limit) ++mission2_Skates;
  }
  static void countMegaCoin() {
    if (currMission == 1) mission1_Coins += 1000;
    if (currMission == 4) ++mission4_Handi;
  }
  static void countTruckPassed() {
    if (currMission == 2 && mission2_Trucks < mission2_Trucks_Limit) ++mission2_Trucks;
  }
  static void countAutoPassed() {
    if (currMission == 3) ++mission3_Auto;
  }
  static void countMaskOn() {
    if (currMission == 3) ++mission3_Mask;
  }
  static void countRevive() {
    if (currMission == 3) ++mission3_Urn;
  }
  static void countBikeOn() {
    if (currMission == 4) ++mission4_Bike;
  }
  // A lane change asked for by the player (not one forced by a collision).
  static void countPlayerLaneChange() {
    if (currMission == 4) mission4_LastTurnTime = static_cast<float>(engine::Time::time());
  }
  // End of every processed input step.
  static void countInputStep() {
    if (currMission == 4 && engine::Time::time() - mission4_LastTurnTime >= 20.0) mission4_NoLaneChange = true;
  }

 private:
  void loadKeptCounters();
  void saveKeptCounters();
};

}  // namespace velmora
