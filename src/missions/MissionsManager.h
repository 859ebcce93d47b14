#pragma once
// The missions page (id 14): the current mission pack's title, its four missions with their
// live counters, a strike-through mark over each completed one, a progress bar that fills by
// quarters, the coin balance, and a button per open mission that buys it off for coins.
#include <array>
#include <string>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
class UIPanel;
}  // namespace engine

namespace velmora {

class MissionsManager : public engine::Component {
 public:
  static inline MissionsManager* missionManager = nullptr;

  static constexpr int MISSION_1 = 0, MISSION_2 = 1, MISSION_3 = 2, MISSION_4 = 3, MISSION_5 = 4;
  static constexpr int SUB_MISSION_1 = 0, SUB_MISSION_2 = 1, SUB_MISSION_3 = 2, SUB_MISSION_4 = 3;
  static constexpr int PACKS = 5, SLOTS = 4;

  // ---- Texts and prices -------------------------------------------------------------------
  // A "/" in a mission text marks where its live counter goes; the price inside a text is
  // only text, the price charged is SUB_MISSION_SKIP_COST.
  std::array<std::string, PACKS> MISSION_INFO{
      "Mission Pack 1\n(Increases Multiplier to 2X)", "Mission Pack 2\n(Increases Multiplier to 3X)",
      "Mission Pack 3\n(Increases Multiplier to 4X)", "Mission Pack 4\n(Increases Multiplier to 5X)",
      "Mission Pack 5\n(Increases Multiplier to 6X)"};
  std::array<std::array<std::string, SLOTS>, PACKS> SUB_MISSION_INFO{{
      {"Roll a total of 50 times (/50).\nSkip Cost: 2000 coins", "Hit 20 Goons (/20).\nSkip Cost: 2000 coins",
       "Collect 2000 coins in a single session.\nSkip Cost: 2000 coins",
       "Collect 10 Diamonds (/10).\nSkip Cost: 2000 coins"},
      {"Avoid 20 Blue Container Trucks (/20).\nSkip Cost: 4000 coins",
       "Collect 2000 coins using Gliders (/2000).\nSkip Cost: 4000 coins",
       "Collect and use Roller Skates 10 times (/10).\nSkip Cost: 4000 coins",
       "Collect 5000 coins using Magnet (/5000).\nSkip Cost: 4000 coins"},
      {"Dodge 10 Autos in one run.\nSkip Cost: 6000 coins", "Use 5 Power Masks in a single run.\nSkip Cost: 6000 coins",
       "Score 400,000 points in a single run.\nSkip Cost: 6000 coins", "Use 5 Urns in one run.\nSkip Cost:6000 coins"},
      {"Collect 5 Gold Handis in one run.\nSkip Cost: 8000 coins", "Use 5 Bikes in a single run.\nSkip Cost: 8000 coins",
       "Score 1,000,000 points in a single run.\nSkip Cost: 8000 coins",
       "Run for 20 seconds without changing lanes.\nSkip Cost: 8000 coins"},
      {"Collect 10000 coins in a single run.\nSkip Cost: 10000 coins",
       "Collect 20 Diamonds in a single run.\nSkip Cost: 10000 coins",
       "Roll 50 times in the left lane.\nSkip Cost: 10000 coins", "Hit 20 Goons in a single run.\nSkip Cost: 10000 coins"},
  }};
  std::array<std::array<int, SLOTS>, PACKS> SUB_MISSION_SKIP_COST{{{2000, 2000, 2000, 2000},
                                                                   {4000, 4000, 4000, 4000},
                                                                   {6000, 6000, 6000, 6000},
                                                                   {8000, 8000, 8000, 8000},
                                                                   {10000, 10000, 10000, 10000}}};

  // ---- Settings -----------------------------------------------------------------------
  engine::UILabel* balanceLabel = nullptr;
  engine::UILabel* missionDiscription = nullptr;  // the pack title
  std::array<engine::UILabel*, SLOTS> sub_missionDiscription{};
  std::array<engine::GameObject*, SLOTS> straightLines{};         // strike-through marks
  std::array<engine::GameObject*, SLOTS> skipButtonList{};        // live buy-off buttons
  std::array<engine::GameObject*, SLOTS> skipButtonDiableList{};  // their greyed looks
  engine::UIPanel* clippingPanel = nullptr;                       // clips the progress bar

  // ---- State --------------------------------------------------------------------------
  int currMission = 0;  // row of the pack on display
  int subMissionCompleted = 0;

  ~MissionsManager() override {
    if (missionManager == this) missionManager = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  // Refresh of the whole page from the mission packs and the profile.
  virtual void callEveryFirstTime();
  void updateCurrMission();
  void updateSubMisiions();
  void updateProgressBar();
  // Buys off the mission in that slot of the pack on display, when it is open and the stored
  // balance covers its price; otherwise nothing is written and the page is refreshed.
  void skipButtonClicked(int sub_mission_skip_id);
  void skipClicked_1();
  void skipClicked_2();
  void skipClicked_3();
  void skipClicked_4();
  // Back to the pause page when the missions were opened from it, otherwise the main menu.
  void cancelButtonClicked();

  // The text of a mission with its counter spliced in at the "/" (unchanged without one).
  static std::string withCounter(const std::string& text, int counter);
  // The same into a kept string (a label's), allocating nothing while it has room.
  static void withCounterInto(const std::string& text, int counter, std::string& out);
};

}  // namespace velmora
