/*
 * Decides at the start of the level whether the disclaimer or the splash is shown, using a flag
 * stored in the profile. If the flag is already set, start() goes straight on to the game level;
 * otherwise the level waits for OnOkClick(), which stores the flag, switches the panels and loads
 * it.
 */
#include "screens/DisclaimerHandling.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "platform/Profile.h"

namespace velmora {

VELMORA_COMPONENT(DisclaimerHandling);
VELMORA_STATIC(DisclaimerHandling, disclaimerHandling);
VELMORA_OP(DisclaimerHandling, disclaimerHandling, OnOkClick);

namespace {
constexpr int kGameLevel = 1;
}

void DisclaimerHandling::configure(const engine::ComponentConfig& cfg) {
  DisclaimerPanel = cfg.object("DisclaimerPanel");
  SplashPanel = cfg.object("SplashPanel");
}

bool DisclaimerHandling::showByFlag() {
  const bool seen = platform::Profile::GetInt("disclaimerseen") != 0;
  if (DisclaimerPanel) DisclaimerPanel->setActive(!seen);
  if (SplashPanel) SplashPanel->setActive(seen);
  return seen;
}

void DisclaimerHandling::awake() {
  disclaimerHandling = this;
  // Sets the panels before start() runs; the result is ignored here because only start() loads the
  // level.
  showByFlag();
}

void DisclaimerHandling::onDestroy() {
  if (disclaimerHandling == this) disclaimerHandling = nullptr;
}

void DisclaimerHandling::start() {
  if (showByFlag()) engine::Engine::LoadLevel(kGameLevel);
}

void DisclaimerHandling::OnOkClick() {
  engine::Log::line("clicked");
  // showByFlag() tests for non-zero, so 111 counts as accepted.
  platform::Profile::SetInt("disclaimerseen", 111);
  if (DisclaimerPanel) DisclaimerPanel->setActive(false);
  if (SplashPanel) SplashPanel->setActive(true);
  engine::Engine::LoadLevel(kGameLevel);
}

}  // namespace velmora
