/*
 * Runs the page that shows one of two characters and stores the player's choice. currPlayer is the
 * character on view, while the profile's "Me" value is the chosen one; setPlayer compares the two
 * to decide on the button and the text. The arrows change currPlayer alone, and
 * selectButtonClicked is what writes the profile. Labels are looked up in start, before the first
 * refresh draws the page.
 */
#include "profile/MeManager.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Profile.h"
#include "profile/ProfileValues.h"
#include "screens/UIManagerScript.h"

namespace velmora {

using engine::GameObject;
using engine::setActive;
using UI = UIManagerScript;

VELMORA_COMPONENT(MeManager);
VELMORA_STATIC(MeManager, meManager);
VELMORA_LIVE(MeManager, meManager, currPlayer);
VELMORA_LIVE(MeManager, meManager, playerDiscription);
VELMORA_CONST(MeManager, PLAYER_TOVAN);
VELMORA_CONST(MeManager, PLAYER_LISEL);
VELMORA_SHOWN(MeManager, meManager, Tovan);
VELMORA_SHOWN(MeManager, meManager, Lisel);
VELMORA_SHOWN(MeManager, meManager, TovanPlayer);
VELMORA_SHOWN(MeManager, meManager, LiselPlayer);
VELMORA_SHOWN(MeManager, meManager, selectButton);
VELMORA_LIVE(MeManager, meManager, playerDiscriptionObject);
VELMORA_OP(MeManager, meManager, callEveryFirstTime);
VELMORA_OP(MeManager, meManager, leftArrowClicked);
VELMORA_OP(MeManager, meManager, rightArrowClicked);
VELMORA_OP(MeManager, meManager, selectButtonClicked);
VELMORA_OP(MeManager, meManager, cancelButtonClicked);
VELMORA_OP(MeManager, meManager, setPlayer);

void MeManager::configure(const engine::ComponentConfig& cfg) {
  Tovan = cfg.object("Tovan");
  Lisel = cfg.object("Lisel");
  TovanPlayer = cfg.object("TovanPlayer");
  LiselPlayer = cfg.object("LiselPlayer");
  selectButton = cfg.object("selectButton");
  playerDiscriptionObject = cfg.object("playerDiscriptionObject");
  if (playerDiscriptionObject && !playerDiscriptionObject->getInChildren<engine::UILabel>())
    cfg.error("playerDiscriptionObject", "object \"" + playerDiscriptionObject->name() + "\" carries no UILabel");
}

void MeManager::awake() { meManager = this; }

void MeManager::onDestroy() {
  if (meManager == this) meManager = nullptr;
}

void MeManager::start() {
  meManager = this;
  playerDiscription = playerDiscriptionObject ? playerDiscriptionObject->getInChildren<engine::UILabel>() : nullptr;
  callEveryFirstTime();
}

void MeManager::update() {
  if (UI::backKeyReleased()) cancelButtonClicked();
}

// Drops a character that was viewed but not selected: currPlayer goes back to the stored runner.
// As runner() clamps to 0..1, a stored 7 shows Lisel.
void MeManager::callEveryFirstTime() {
  currPlayer = profile_values::runner();
  setPlayer();
}

void MeManager::setPlayer() {
  const char* selectedText = nullptr;
  if (currPlayer == PLAYER_LISEL) {
    setActive(Tovan, false);
    setActive(Lisel, true);
    setActive(selectButton, true);
    selectedText = "Lisel is Selected";
  } else if (currPlayer == PLAYER_TOVAN) {
    setActive(Lisel, false);
    setActive(Tovan, true);
    selectedText = "Tovan is Selected";
  } else {
    return;  // a stored value that names no character
  }
  if (playerDiscription) playerDiscription->text.clear();
  // With 0 stored and currPlayer 1, Lisel's portrait appears with the select button and no text;
  // after an arrow tap currPlayer is 0, the button goes and "Tovan is Selected" appears.
  const bool chosen = profile_values::runner() == currPlayer;
  setActive(selectButton, !chosen);
  if (chosen && playerDiscription) playerDiscription->text = selectedText;
}

// With two characters both arrows do the same thing, so either one wraps round.
void MeManager::toggle() {
  currPlayer = currPlayer == PLAYER_LISEL ? PLAYER_TOVAN : PLAYER_LISEL;
  setPlayer();
}

void MeManager::leftArrowClicked() { toggle(); }
void MeManager::rightArrowClicked() { toggle(); }

// Switches the running models at once as well as storing the choice, so the track in this level
// agrees with the profile without a reload.
void MeManager::selectButtonClicked() {
  const bool lisel = currPlayer == PLAYER_LISEL;
  setActive(LiselPlayer, lisel);
  setActive(TovanPlayer, !lisel);
  platform::Profile::SetInt("Me", lisel ? PLAYER_LISEL : PLAYER_TOVAN);
  cancelButtonClicked();
}

// Checked before anything moves: without a main menu to bring in, this page stays rather than
// leaving the screen empty.
void MeManager::cancelButtonClicked() {
  UI* ui = UI::uiManagerScript;
  if (!ui || !ui->mainMaenuTemplate) return;
  UI::twinPositionToOutOFScreen(ui->meScreenTemplate);
  UI::twinPositionToCenterOFScreen(ui->mainMaenuTemplate);
}

}  // namespace velmora
