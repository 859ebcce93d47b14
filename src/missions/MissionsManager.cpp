/*
 * Fills in the mission page and sells skips of single missions for coins. configure binds the
 * widgets. callEveryFirstTime then takes the current pack's row from MissionsPack and repaints
 * texts, slot states and progress bar in that order, because the bar is placed from the count of
 * done missions made while the slots are painted. A skip click pays, sets the mission's flag and
 * goes through the same repaint, so the page is redrawn from the stored state. Leaving the page
 * slides it out and brings back the pause or main page.
 */
#include "missions/MissionsManager.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "missions/MissionsPack.h"
#include "profile/ProfileValues.h"
#include "screens/UIManagerScript.h"

namespace velmora {

using engine::GameObject;
using engine::setActive;
using engine::UILabel;
using UI = UIManagerScript;
namespace pv = profile_values;

VELMORA_COMPONENT(MissionsManager);
VELMORA_STATIC(MissionsManager, missionManager);
VELMORA_LIVE(MissionsManager, missionManager, currMission);
VELMORA_LIVE(MissionsManager, missionManager, subMissionCompleted);
VELMORA_LIVE(MissionsManager, missionManager, MISSION_INFO);
VELMORA_LIVE(MissionsManager, missionManager, SUB_MISSION_INFO);
VELMORA_LIVE(MissionsManager, missionManager, SUB_MISSION_SKIP_COST);
VELMORA_LIVE(MissionsManager, missionManager, balanceLabel);
VELMORA_LIVE(MissionsManager, missionManager, missionDiscription);
VELMORA_LIVE(MissionsManager, missionManager, sub_missionDiscription);
VELMORA_CONST(MissionsManager, MISSION_1);
VELMORA_CONST(MissionsManager, MISSION_2);
VELMORA_CONST(MissionsManager, MISSION_3);
VELMORA_CONST(MissionsManager, MISSION_4);
VELMORA_CONST(MissionsManager, MISSION_5);
VELMORA_CONST(MissionsManager, SUB_MISSION_1);
VELMORA_CONST(MissionsManager, SUB_MISSION_2);
VELMORA_CONST(MissionsManager, SUB_MISSION_3);
VELMORA_CONST(MissionsManager, SUB_MISSION_4);
VELMORA_SHOWN(MissionsManager, missionManager, straightLines);
VELMORA_SHOWN(MissionsManager, missionManager, skipButtonList);
VELMORA_SHOWN(MissionsManager, missionManager, skipButtonDiableList);
// The progress bar's clip region: centre x, centre y, width, height.
static const bool kClipTraced = engine::Registry::registerLiveView(
    "MissionsManager.clippingPanel", &MissionsManager::missionManager, [](const MissionsManager& m) {
      const engine::UIPanel* p = m.clippingPanel;
      return p ? engine::Json::array({p->clipCenter.x, p->clipCenter.y, p->clipSize.x, p->clipSize.y})
               : engine::Json(nullptr);
    });
VELMORA_OP(MissionsManager, missionManager, callEveryFirstTime);
VELMORA_OP(MissionsManager, missionManager, updateCurrMission);
VELMORA_OP(MissionsManager, missionManager, updateSubMisiions);
VELMORA_OP(MissionsManager, missionManager, updateProgressBar);
VELMORA_OP(MissionsManager, missionManager, skipClicked_1);
VELMORA_OP(MissionsManager, missionManager, skipClicked_2);
VELMORA_OP(MissionsManager, missionManager, skipClicked_3);
VELMORA_OP(MissionsManager, missionManager, skipClicked_4);
VELMORA_OP(MissionsManager, missionManager, cancelButtonClicked);

namespace {

using MP = MissionsPack;

// The live counter shown in each slot's text, for the packs whose texts carry one.
int* counterOf(int pack, int slot) {
  // Holds addresses, not values, so each repaint reads the counter as it stands then. A null entry
  // marks a slot whose text is shown unchanged.
  static int* const kCounters[2][MissionsManager::SLOTS] = {
      {&MP::mission1_Roll, &MP::mission1_Goons, nullptr, &MP::mission1_Diamonds},
      {&MP::mission2_Trucks, &MP::mission2_GliderCoins, &MP::mission2_Skates, &MP::mission2_MagnetCoins},
  };
  // Rows past the first two are valid packs without counters, so they get null here instead of
  // reading beyond the table.
  if (pack < 0 || pack > 1 || slot < 0 || slot >= MissionsManager::SLOTS) return nullptr;
  return kCounters[pack][slot];
}

// The pack row on display, held to the table (the packs keep it in range; a script may not).
bool validRow(int row) { return row >= 0 && row < MissionsManager::PACKS; }

void setText(UILabel* l, const std::string& s) {
  if (l) l->text = s;
}

// A null object passes without an error from here and leaves the label null, which the painting
// code tolerates. An object that has no label on it or below it is reported under its key.
UILabel* labelOn(const engine::ComponentConfig& cfg, const std::string& key, GameObject* o) {
  if (!o) return nullptr;
  UILabel* l = o->getInChildren<UILabel>();
  if (!l) cfg.error(key, "object \"" + o->name() + "\" carries no UILabel");
  return l;
}

}  // namespace

void MissionsManager::configure(const engine::ComponentConfig& cfg) {
  balanceLabel = labelOn(cfg, "balanceLabel", cfg.object("balanceLabel"));
  missionDiscription = labelOn(cfg, "missionDiscription", cfg.object("missionDiscription"));
  // A wrong count is reported, yet the list is still cut or padded with nulls to SLOTS, so the
  // loop below can index all four lists without checks.
  auto four = [&cfg](const char* key) {
    std::vector<GameObject*> objs = cfg.objects(key);
    if (objs.size() != SLOTS) cfg.error(key, "needs exactly " + std::to_string(SLOTS) + " objects, one per mission");
    objs.resize(SLOTS, nullptr);
    return objs;
  };
  std::vector<GameObject*> labels = four("sub_missionDiscription");
  std::vector<GameObject*> lines = four("straightLines");
  std::vector<GameObject*> skips = four("skipButtonList");
  std::vector<GameObject*> greyed = four("skipButtonDiableList");
  for (int i = 0; i < SLOTS; ++i) {
    sub_missionDiscription[i] = labelOn(cfg, "sub_missionDiscription", labels[i]);
    straightLines[i] = lines[i];
    skipButtonList[i] = skips[i];
    skipButtonDiableList[i] = greyed[i];
  }
  if (GameObject* o = cfg.object("clippingPanel")) {
    clippingPanel = o->get<engine::UIPanel>();
    if (!clippingPanel) cfg.error("clippingPanel", "object \"" + o->name() + "\" has no UIPanel");
  }
}

void MissionsManager::awake() { missionManager = this; }

// Clears the shared pointer only if it still points here, so a page that registered later is not
// unhooked when an older one goes away.
void MissionsManager::onDestroy() {
  if (missionManager == this) missionManager = nullptr;
}

void MissionsManager::start() {
  missionManager = this;
  gameObject().setActive(false);  // hidden until the page manager brings it on screen
}

void MissionsManager::update() {
  if (UI::backKeyReleased()) cancelButtonClicked();
}

void MissionsManager::callEveryFirstTime() {
  currMission = MP::currMissionIndex;
  setText(balanceLabel, std::to_string(pv::coins()));
  updateCurrMission();
  updateSubMisiions();
  updateProgressBar();
}

void MissionsManager::updateCurrMission() {
  // With a row outside the table the label keeps its previous text.
  if (validRow(currMission)) setText(missionDiscription, MISSION_INFO[currMission]);
}

std::string MissionsManager::withCounter(const std::string& text, int counter) {
  std::string out;
  withCounterInto(text, counter, out);
  return out;
}

// Puts the number in front of the first slash: "Roll /50" with counter 12 becomes "Roll 12/50".
// Text without a slash is copied as it is. The result is built in out to reuse its storage, so out
// must not be the same string as text, which is read again after out is overwritten.
void MissionsManager::withCounterInto(const std::string& text, int counter, std::string& out) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    out.assign(text);
    return;
  }
  // Sixteen characters hold any 32-bit int, at most 11 with its sign. to_chars writes no
  // terminator, so the length is taken from the end pointer.
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
  out.assign(text, 0, slash);
  out.append(digits, static_cast<size_t>(end - digits));
  out.append(text, slash, std::string::npos);
}

// Texts follow currMission, the page's own copy of the row, while flags and prices follow
// MissionsPack's index. callEveryFirstTime makes the two equal before it calls this.
void MissionsManager::updateSubMisiions() {
  if (!validRow(currMission)) return;
  for (int i = 0; i < SLOTS; ++i) {
    const int* counter = counterOf(currMission, i);
    const std::string& text = SUB_MISSION_INFO[currMission][i];
    if (UILabel* l = sub_missionDiscription[i]) {
      if (counter) withCounterInto(text, *counter, l->text);
      else l->text.assign(text);
    }
  }

  // Reset before the row check, so repeated repaints do not add up and an invalid row leaves the
  // count at zero.
  subMissionCompleted = 0;
  const int row = MP::currMissionIndex;
  if (!validRow(row)) return;
  const int balance = pv::coins();
  for (int i = 0; i < SLOTS; ++i) {
    const bool done = MP::missions[row][i] != 0;
    // A balance equal to the price is enough: 500 coins buy a skip that costs 500.
    const bool affordable = balance >= SUB_MISSION_SKIP_COST[row][i];
    if (done) ++subMissionCompleted;
    setActive(straightLines[i], done);
    // The label strikes its own lines through, however its text wrapped.
    if (sub_missionDiscription[i]) sub_missionDiscription[i]->strikeThrough = done;
    // Each slot shows exactly one of three things: the line when done, the live button when
    // affordable, or the greyed button otherwise.
    setActive(skipButtonList[i], !done && affordable);
    setActive(skipButtonDiableList[i], !done && !affordable);
  }
}

// Slides the clip window sideways and keeps its width. With four slots and a width of 400, no
// mission done puts the centre at -400, three done at -100 and all four at 0. It reads
// subMissionCompleted, so updateSubMisiions has to run first.
void MissionsManager::updateProgressBar() {
  if (!clippingPanel) return;
  // Written as done - SLOTS so that the full bar's centre is +0, not -0, in a trace.
  clippingPanel->clipCenter.x = 0.25f * clippingPanel->clipSize.x * static_cast<float>(subMissionCompleted - SLOTS);
}

// The range checks come first in the chain, so neither the flag nor the price is read with a bad
// row or slot.
void MissionsManager::skipButtonClicked(int sub_mission_skip_id) {
  const int row = MP::currMissionIndex;
  const int slot = sub_mission_skip_id;
  // Only a live button leads here, but a click may land after the page has gone stale (or
  // come from a script): a done mission is not sold twice and a price the stored balance
  // cannot cover is refused, with nothing written.
  const bool open = validRow(row) && slot >= 0 && slot < SLOTS && MP::missions[row][slot] == 0;
  // The coins and the stored mission flags are one transaction.
  const bool paid = open && MP::MP && pv::buy(SUB_MISSION_SKIP_COST[row][slot], [&] {
                      // The flag is set before checkForMissions runs, so that call already sees
                      // this mission as done.
                      MP::missions[row][slot] = 1;
                      MP::MP->checkForMissions();
                    });
  // Repaints after a refusal too, which brings a stale page up to date. It must follow the
  // purchase to pick up the new balance, flags and pack index.
  callEveryFirstTime();
  if (!paid) return;
  engine::Log::line("current mission:", MP::currMissionIndex);
}

// Press handlers take no arguments, so each slot has its own operation that supplies its id.
void MissionsManager::skipClicked_1() { skipButtonClicked(SUB_MISSION_1); }
void MissionsManager::skipClicked_2() { skipButtonClicked(SUB_MISSION_2); }
void MissionsManager::skipClicked_3() { skipButtonClicked(SUB_MISSION_3); }
void MissionsManager::skipClicked_4() { skipButtonClicked(SUB_MISSION_4); }

// Goes back to the pause page if that was the previous one, otherwise to the main page. The target
// is checked before anything moves, so the mission page does not slide away with nothing to
// replace it.
void MissionsManager::cancelButtonClicked() {
  UI* ui = UI::uiManagerScript;
  if (!ui) return;
  GameObject* target = UI::previousPage == UI::PAGE_PAUSE_SCREEN ? ui->pauseTemplate : ui->mainMaenuTemplate;
  if (!target) return;
  UI::twinPositionToOutOFScreen(ui->missionScreenTemplate);
  UI::twinPositionToCenterOFScreen(target);
}

}  // namespace velmora
