#pragma once
// The about page: what the game is and how it is played, on a scrollable panel.
#include "engine/Component.h"

namespace engine {
class UIScrollPanel;
}

namespace velmora {

class AboutManager : public engine::Component {
 public:
  static inline AboutManager* aboutManager = nullptr;

  engine::UIScrollPanel* panelObject = nullptr;  // the scrollable panel holding the text
  float scrollStep = 240;  // reference pixels per tap of the scroll buttons

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // About refresh: the text back at its start.
  void callEveryFirstTime();
  void cancelButtonClicked();
  // The scroll buttons beside the text, for screens without a wheel.
  void scrollTextUp();
  void scrollTextDown();
};

}  // namespace velmora
