/*
 * Loads level 1 once more than the configured number of seconds has passed since start(); the
 * comparison is strict, so even a setting of 0 waits until game time has moved on from the start.
 */
#include "screens/LogoScreenScript.h"

#include "engine/Engine.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"

namespace velmora {

VELMORA_COMPONENT(LogoScreenScript);

void LogoScreenScript::configure(const engine::ComponentConfig& cfg) {
  seconds = cfg.integer("seconds", seconds, engine::limits::kWaitSeconds);
  if (seconds < 0) cfg.error("seconds", "must not be negative");
}

void LogoScreenScript::start() { startTime = static_cast<float>(engine::Time::time()); }

void LogoScreenScript::update() {
  elapsedTime = static_cast<float>(engine::Time::time()) - startTime;
  if (elapsedTime > static_cast<float>(seconds)) engine::Engine::LoadLevel(1);
}

}  // namespace velmora
