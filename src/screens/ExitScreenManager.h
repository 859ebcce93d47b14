#pragma once
// The exit confirmation: OK leaves the game, the back button returns to the main menu.
#include "engine/Component.h"

namespace velmora {

class ExitScreenManager : public engine::Component {
 public:
  static inline ExitScreenManager* exitScreenManager = nullptr;

  void awake() override;
  void update() override;
  void onDestroy() override;

  void cancelButtonClicked();
  void okButtonClicked();
};

}  // namespace velmora
