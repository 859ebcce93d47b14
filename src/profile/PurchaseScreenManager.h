#pragma once
// The purchase page (id 7): coins buy power masks, super bikes and urns, one at a time. The
// selected item's description, price and owned count are shown, and the buy button is live
// only while the balance covers the price (its greyed look shows otherwise).
#include <string>

#include "engine/Component.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class PurchaseScreenManager : public engine::Component {
 public:
  static inline PurchaseScreenManager* purchaseManager = nullptr;

  // Item kinds.
  static constexpr int NONE = -1, FACE_MASK = 0, BIKE = 1, URN = 2;
  static constexpr int Cost_PowerMask = 1000, Cost_Bike = 2000, Cost_Urn = 800;
  static inline const std::string Dis_Str_PowerMask =
      "Harness the power of the magic mask and nothing will stand in your way!";
  static inline const std::string Dis_Str_Bike =
      "Travel in style and satiate your need for speed. Watch out for pesky obstacles though!";
  static inline const std::string Dis_Str_Urn =
      "This magical artifact will grant you the power of resurrection. But use it sparingly for each Urn can be "
      "used only once!";

  // ---- Settings -----------------------------------------------------------------------
  engine::GameObject* powerMaskSelected = nullptr;
  engine::GameObject* bikeSelected = nullptr;
  engine::GameObject* urnSelected = nullptr;
  engine::GameObject* buyButton = nullptr;
  engine::GameObject* buyDeselect = nullptr;  // the buy button's greyed look
  engine::GameObject* descriptionObject = nullptr;
  engine::GameObject* costObject = nullptr;
  engine::GameObject* countObject = nullptr;
  engine::UILabel* balanceLabel = nullptr;

  // ---- State --------------------------------------------------------------------------
  engine::UILabel* descriptionLabel = nullptr;  // found on their objects at each refresh
  engine::UILabel* costLabel = nullptr;
  engine::UILabel* countLabel = nullptr;
  int Power_Mask_cnt = 0;
  int Bike_cnt = 0;
  int Urn_cnt = 0;
  int button_selected = NONE;
  int totalBalance = 0;  // mirrors "Coins"

  ~PurchaseScreenManager() override {
    if (purchaseManager == this) purchaseManager = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  // Page refresh: balance and counts from the profile, the power mask selected.
  virtual void callEveryFirstTime();
  void powerMaskClicked();
  void bikeClicked();
  void urnClicked();
  void buyButtonClicked();
  // Back to the store.
  void cancelButtonClicked();
  void updateDescriptionBoard();
  // Applies a coin change; a negative one buys the selected item when the stored balance
  // covers it, and nothing is written when it does not. The balance label follows.
  void updateBalance(int coins);

 private:
  void select(int kind);
  void showBuyButton(int price);
};

}  // namespace velmora
