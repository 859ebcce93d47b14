#include "track/PathObject.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"

namespace velmora {

VELMORA_COMPONENT(PathObject);

void PathObject::configure(const engine::ComponentConfig& cfg) {
  // The marks are the piece's own children: every piece has one of each name, so they are
  // looked up below this object rather than in the whole level.
  // Decoration pieces have no end point: they ride on a track piece and are never counted
  // as passed themselves.
  auto child = [&](const char* key) -> engine::GameObject* {
    if (!cfg.has(key)) return nullptr;
    std::string n = cfg.str(key, "");
    engine::GameObject* o = cfg.owner().findChild(n);
    if (!o) cfg.error(key, "no child named \"" + n + "\"");
    return o;
  };
  m_NextPoint = child("m_NextPoint");
  m_PowerUpPoint = child("m_PowerUpPoint");
  requiresDesign = cfg.flag("requiresDesign", requiresDesign);
  forceAdd = cfg.flag("forceAdd", forceAdd);
}

void PathObject::update() {
  if (!activated || !m_NextPoint || GameScript::resetCalledOnce) return;
  if (m_NextPoint->position().z < PlayerController::playerZ - 100) {
    GameScript::templatesToUnload += 1;
    GameScript::forceNoAddOnDestroy = forceAdd;
  }
}

}  // namespace velmora
