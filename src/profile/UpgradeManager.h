#pragma once
// The upgrades page (id 10): coins buy levels 1..5 of the five power-ups, each level making
// its power-up last longer in the next run. Every tap on a power-up buys its next level while
// the balance and the level allow; the page shows a bar of level segments and the next price
// for each, the balance, and one message line about the selected power-up.
#include <array>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class UpgradeManager : public engine::Component {
 public:
  static inline UpgradeManager* upgradeManager = nullptr;

  // The highest level from which one more can be bought: levels run 0..5.
  static constexpr int MAX_UPGRADE = 4;
  // Upgrade kinds.
  static constexpr int NONE = -1, GLIDER = 0, URN = 1, POWER_MASK = 2, ROLLER_SKATES = 3, DIAMOND = 4, MAGNET = 5,
                       SUPER_BIKE = 6;
  // Price of the next level by the current level, for every power-up. Entry 5 is shown for a
  // power-up at the top level; entry 6 is never reached.
  static constexpr std::array<int, 7> COST_GENERAL{500, 1000, 1500, 2000, 2500, 2500, 2500};

  static inline const std::string MSG_INFO = "You can increase the duration of all your power-ups here!";
  static inline const std::string MSG_POOR = "Insufficient balance";
  static inline const std::string MSG_DONE = "All upgrades purchased!";

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* GliderSelected = nullptr;
  engine::GameObject* PowerMaskSelected = nullptr;
  engine::GameObject* RollerSkatesSelected = nullptr;
  engine::GameObject* MagnetSelected = nullptr;
  engine::GameObject* BikeSelected = nullptr;
  engine::GameObject* Glider_BgSelected = nullptr;
  engine::GameObject* PowerMask_BgSelected = nullptr;
  engine::GameObject* RollerSkates_BgSelected = nullptr;
  engine::GameObject* Magnet_BgSelected = nullptr;
  engine::GameObject* Bike_BgSelected = nullptr;
  // Level bars: segment i stands for level i + 1.
  std::vector<engine::GameObject*> GliderFillBar;
  std::vector<engine::GameObject*> PowerMaskFillBar;
  std::vector<engine::GameObject*> RollerSkatesFillBar;
  std::vector<engine::GameObject*> MagnetFillBar;
  std::vector<engine::GameObject*> SuperBikeFillBar;
  engine::UILabel* balanceLabel = nullptr;
  engine::UILabel* GliderCostLabel = nullptr;
  engine::UILabel* PowerMaskCostLabel = nullptr;
  engine::UILabel* RollerSkatesCostLabel = nullptr;
  engine::UILabel* MagnetCostLabel = nullptr;
  engine::UILabel* BikeCostLabel = nullptr;
  // Optional, one per power-up in the order glider, power mask, roller skates, magnet, bike:
  // what goes with a price ("NEXT LEVEL", the coin), hidden once the power-up is at its last
  // level and its price label reads MAX.
  std::vector<engine::GameObject*> priceDecor;
  engine::UILabel* upgradeMessage = nullptr;

  // ---- State --------------------------------------------------------------------------
  int current_upgrade = NONE;
  int previous_upgrade = NONE;
  int GliderUpgradeCnt = 0;
  int PowerMaskUpgradeCnt = 0;
  int RollerSkatesUpgradeCnt = 0;
  int MagnetUpgradeCnt = 0;
  int SuperBikeUpgradeCnt = 0;
  int totalBalance = 0;  // mirrors "Coins"

  ~UpgradeManager() override {
    if (upgradeManager == this) upgradeManager = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  // Page refresh: balance and levels from the profile, the glider selected.
  virtual void callEveryFirstTime();
  void GliderButtonClicked();
  void PowerMaskButtonClicked();
  void RollerSkatesButtonClicked();
  void MagnetButtonClicked();
  void BikeButtonClicked();
  void UrnButtonClicked();
  void DiamondButtonClicked();
  // Back to the store.
  void cancelButtonClicked();

  // Buys one level of the selected kind when the balance and the level allow.
  void updatePerticularUpgrade();
  // Highlights and message for the selected kind (unchanged while it was already selected).
  void ActivatePerticular();
  void deActivateAll();
  void UpdateAllStaticLabels();
  void UpdateAllUpgrades();
  // Applies a coin change to the stored balance; a spend buys the level of `upgradeType`
  // (updateUpgradeRecord) in the same transaction. False, and nothing written, when it would
  // leave the balance below zero. The balance label shows the balance either way.
  bool updateBalance(int coins, int upgradeType);
  // Writes the level of that kind to the profile.
  void updateUpgradeRecord(int upgradeType);

 private:
  void itemClicked(int kind);
  // Balance and levels from the profile (levels held to 0..5).
  void reload();
};

}  // namespace velmora
