#pragma once
// The pause page: resume, restart or abandon a paused run, or look at the missions.
// Holds no state of its own: the pause state is GuiButtonManager's.
#include "engine/Component.h"

namespace engine {
class GameObject;
}

namespace velmora {

class PauseButtonManager : public engine::Component {
 public:
  static inline PauseButtonManager* pauseButtonManager = nullptr;

  // Kept off while the missions page is not in the game.
  engine::GameObject* missionButton = nullptr;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  void resumeButtonClicked();
  void restartButtonClicked();
  void quitButtonClicked();
  void missionButtonClicked();
};

}  // namespace velmora
