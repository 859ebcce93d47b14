/*
 * Gathers the widgets of the object's subtree once in start(), then switches them off or back in
 * update() when the answer of runShowing() changes, with own_ holding their earlier switches
 * meanwhile.
 */
#include "screens/RunLayer.h"

#include "engine/GameObject.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"

namespace velmora {

VELMORA_COMPONENT(RunLayer);

bool RunLayer::runShowing() {
  const int page = UIManagerScript::currentPage;
  const bool runPage = page == UIManagerScript::PAGE_NONE || page == UIManagerScript::PAGE_GUI_BUTTONS ||
                       page == UIManagerScript::PAGE_HUD;
  return runPage && GuiButtonManager::resumeCountdown == 0;
}

void RunLayer::collect(engine::GameObject& o) {
  for (engine::Component* c : o.components())
    if (auto* w = dynamic_cast<engine::UIWidget*>(c)) widgets_.push_back(w);
  for (engine::GameObject* child : o.children()) collect(*child);
}

void RunLayer::start() {
  collect(gameObject());
  own_.assign(widgets_.size(), true);
  update();
}

void RunLayer::update() {
  const bool hide = !runShowing();
  // Without this return, a second hidden frame would copy the cleared switches into own_ and the
  // widgets would stay off.
  if (hide == hidden_) return;
  hidden_ = hide;
  for (size_t i = 0; i < widgets_.size(); ++i) {
    if (hide) own_[i] = widgets_[i]->enabled;
    widgets_[i]->enabled = hide ? false : own_[i];
  }
}

}  // namespace velmora
