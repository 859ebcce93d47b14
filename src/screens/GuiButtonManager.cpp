#include "screens/GuiButtonManager.h"

#include "engine/Registry.h"

namespace velmora {

VELMORA_COMPONENT(GuiButtonManager);
VELMORA_STATIC(GuiButtonManager, guiButtonManager);
VELMORA_STATIC(GuiButtonManager, pauseEnabled);
VELMORA_STATIC(GuiButtonManager, pausedDueToCollisionWithTutorial);
VELMORA_STATIC(GuiButtonManager, currentTimeForPause);

void GuiButtonManager::awake() { guiButtonManager = this; }

void GuiButtonManager::onDestroy() {
  if (guiButtonManager == this) guiButtonManager = nullptr;
}

// The buttons themselves come with the in-run HUD work.
void GuiButtonManager::update() {}
void GuiButtonManager::punchButtonInScreen() {}
void GuiButtonManager::punchButtonOutOfScreen() {}

}  // namespace velmora
