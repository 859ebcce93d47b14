#pragma once
// The store page (id 9): the hub that leads to the upgrades and purchase pages. It remembers
// whether it was opened from the main menu or the results page, across visits to the two
// pages it leads to, so that its back button always returns to where the shopping began.
#include "engine/Component.h"

namespace velmora {

class StoreManager : public engine::Component {
 public:
  static inline StoreManager* storeManager = nullptr;

  int previousPage = 0;  // the page the store was opened from: 4 (main menu) or 8 (results)

  ~StoreManager() override {
    if (storeManager == this) storeManager = nullptr;
  }
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  // Page refresh: remembers the main menu or the results page as the way back.
  virtual void callEveryFirstTime();
  void upgradesButtonClicked();
  void purchaseButtonClicked();
  // Back to the remembered page; nothing while there is none.
  void cancelButtonClicked();
};

}  // namespace velmora
