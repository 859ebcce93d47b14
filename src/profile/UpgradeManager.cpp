/*
 * Spends coins on power-up levels and shows the result. The kKinds table ties each of the five
 * power-ups to its profile key, event, counter and widgets, so loading, buying and drawing are
 * loops or lookups over it. A refresh copies the balance and levels from the profile into members,
 * and the drawing methods read those members. A tap goes through itemClicked, which tries the
 * purchase, then sets highlights and message, then redraws prices. Since the members can be out of
 * date, a purchase checks the stored coins again before it spends.
 */
#include "profile/UpgradeManager.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Profile.h"
#include "profile/ProfileValues.h"
#include "screens/UIManagerScript.h"
#include "services/javafunctioncall.h"

namespace velmora {

using engine::GameObject;
using engine::setActive;
using engine::UILabel;
using UI = UIManagerScript;
namespace pv = profile_values;

VELMORA_COMPONENT(UpgradeManager);
VELMORA_STATIC(UpgradeManager, upgradeManager);
VELMORA_LIVE(UpgradeManager, upgradeManager, current_upgrade);
VELMORA_LIVE(UpgradeManager, upgradeManager, previous_upgrade);
VELMORA_LIVE(UpgradeManager, upgradeManager, GliderUpgradeCnt);
VELMORA_LIVE(UpgradeManager, upgradeManager, PowerMaskUpgradeCnt);
VELMORA_LIVE(UpgradeManager, upgradeManager, RollerSkatesUpgradeCnt);
VELMORA_LIVE(UpgradeManager, upgradeManager, MagnetUpgradeCnt);
VELMORA_LIVE(UpgradeManager, upgradeManager, SuperBikeUpgradeCnt);
VELMORA_LIVE(UpgradeManager, upgradeManager, totalBalance);
VELMORA_LIVE(UpgradeManager, upgradeManager, balanceLabel);
VELMORA_LIVE(UpgradeManager, upgradeManager, upgradeMessage);
VELMORA_LIVE(UpgradeManager, upgradeManager, GliderCostLabel);
VELMORA_LIVE(UpgradeManager, upgradeManager, PowerMaskCostLabel);
VELMORA_LIVE(UpgradeManager, upgradeManager, RollerSkatesCostLabel);
VELMORA_LIVE(UpgradeManager, upgradeManager, MagnetCostLabel);
VELMORA_LIVE(UpgradeManager, upgradeManager, BikeCostLabel);
VELMORA_CONST(UpgradeManager, MAX_UPGRADE);
VELMORA_CONST(UpgradeManager, COST_GENERAL);
VELMORA_CONST(UpgradeManager, NONE);
VELMORA_CONST(UpgradeManager, GLIDER);
VELMORA_CONST(UpgradeManager, URN);
VELMORA_CONST(UpgradeManager, POWER_MASK);
VELMORA_CONST(UpgradeManager, ROLLER_SKATES);
VELMORA_CONST(UpgradeManager, DIAMOND);
VELMORA_CONST(UpgradeManager, MAGNET);
VELMORA_CONST(UpgradeManager, SUPER_BIKE);
VELMORA_SHOWN(UpgradeManager, upgradeManager, GliderSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, PowerMaskSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, RollerSkatesSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, MagnetSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, BikeSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, Glider_BgSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, PowerMask_BgSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, RollerSkates_BgSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, Magnet_BgSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, Bike_BgSelected);
VELMORA_SHOWN(UpgradeManager, upgradeManager, GliderFillBar);
VELMORA_SHOWN(UpgradeManager, upgradeManager, PowerMaskFillBar);
VELMORA_SHOWN(UpgradeManager, upgradeManager, RollerSkatesFillBar);
VELMORA_SHOWN(UpgradeManager, upgradeManager, MagnetFillBar);
VELMORA_SHOWN(UpgradeManager, upgradeManager, SuperBikeFillBar);
VELMORA_OP(UpgradeManager, upgradeManager, callEveryFirstTime);
VELMORA_OP(UpgradeManager, upgradeManager, GliderButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, PowerMaskButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, RollerSkatesButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, MagnetButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, BikeButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, UrnButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, DiamondButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, cancelButtonClicked);
VELMORA_OP(UpgradeManager, upgradeManager, updatePerticularUpgrade);
VELMORA_OP(UpgradeManager, upgradeManager, ActivatePerticular);
VELMORA_OP(UpgradeManager, upgradeManager, deActivateAll);
VELMORA_OP(UpgradeManager, upgradeManager, UpdateAllStaticLabels);
VELMORA_OP(UpgradeManager, upgradeManager, UpdateAllUpgrades);

namespace {

using M = UpgradeManager;

// Everything the page keeps per power-up, with the names of its settings.
struct Kind {
  // One of the kind constants of UpgradeManager, not the row's index: URN and DIAMOND take 1 and 4
  // without a row, so MAGNET is kind 5 in row 3.
  int kind;
  // Strings made once: a key or event longer than a short string's room would otherwise be
  // built on the heap at every purchase.
  std::string levelKey;
  std::string event;
  // Pointers to members rather than to objects, so the constant table can be built before a page
  // exists and is applied to one with this->*.
  int M::*level;
  GameObject* M::*selected;
  GameObject* M::*background;
  std::vector<GameObject*> M::*bar;
  UILabel* M::*price;
  const char *selectedKey, *backgroundKey, *barKey, *priceKey;
};

// The row order counts: priceDecor is cut into equal runs in this order, so moving a row would
// hide the price decoration of another power-up. Taps find their row by kind and do not depend on
// it.
const Kind kKinds[] = {
    {M::GLIDER, "GliderLevel", "GLIDER_UPGRADE", &M::GliderUpgradeCnt, &M::GliderSelected, &M::Glider_BgSelected,
     &M::GliderFillBar, &M::GliderCostLabel, "GliderSelected", "Glider_BgSelected", "GliderFillBar", "GliderCostLabel"},
    {M::POWER_MASK, "PowerMaskLevel", "POWER_MASK_UPGRADE", &M::PowerMaskUpgradeCnt, &M::PowerMaskSelected,
     &M::PowerMask_BgSelected, &M::PowerMaskFillBar, &M::PowerMaskCostLabel, "PowerMaskSelected",
     "PowerMask_BgSelected", "PowerMaskFillBar", "PowerMaskCostLabel"},
    {M::ROLLER_SKATES, "RollerSkatesLevel", "ROLLER_SKATES_UPGRADE", &M::RollerSkatesUpgradeCnt,
     &M::RollerSkatesSelected, &M::RollerSkates_BgSelected, &M::RollerSkatesFillBar, &M::RollerSkatesCostLabel,
     "RollerSkatesSelected", "RollerSkates_BgSelected", "RollerSkatesFillBar", "RollerSkatesCostLabel"},
    {M::MAGNET, "MagnetLevel", "MAGNET_UPGRADE", &M::MagnetUpgradeCnt, &M::MagnetSelected, &M::Magnet_BgSelected,
     &M::MagnetFillBar, &M::MagnetCostLabel, "MagnetSelected", "Magnet_BgSelected", "MagnetFillBar", "MagnetCostLabel"},
    {M::SUPER_BIKE, "SuperBikeLevel", "BIKE_UPGRADE", &M::SuperBikeUpgradeCnt, &M::BikeSelected, &M::Bike_BgSelected,
     &M::SuperBikeFillBar, &M::BikeCostLabel, "BikeSelected", "Bike_BgSelected", "SuperBikeFillBar", "BikeCostLabel"},
};

const Kind* kindOf(int kind) {
  for (const Kind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;  // URN, DIAMOND, NONE
}

// Null comes back both when the setting yields no object and when the object has no label. Only
// the second case is reported here; setText skips a null label.
UILabel* labelOn(const engine::ComponentConfig& cfg, const std::string& key) {
  GameObject* o = cfg.object(key);
  if (!o) return nullptr;
  UILabel* l = o->getInChildren<UILabel>();
  if (!l) cfg.error(key, "object \"" + o->name() + "\" carries no UILabel");
  return l;
}

void setText(UILabel* l, const std::string& s) {
  if (l) l->text = s;
}

const glm::vec4 kPriceColour{1, 0.82f, 0.22f, 1};
const glm::vec4 kShortColour{0.95f, 0.42f, 0.36f, 1};

// The price of the next level; a level is always held to 0..5 before it gets here.
int priceAt(int level) { return M::COST_GENERAL[static_cast<size_t>(std::clamp(level, 0, pv::MAX_LEVEL))]; }

}  // namespace

void UpgradeManager::configure(const engine::ComponentConfig& cfg) {
  for (const Kind& k : kKinds) {
    this->*k.selected = cfg.object(k.selectedKey);
    this->*k.background = cfg.object(k.backgroundKey);
    this->*k.bar = cfg.objects(k.barKey);
    // A longer bar is accepted, because UpdateAllUpgrades keeps the segments beyond the level
    // switched off.
    if ((this->*k.bar).size() < static_cast<size_t>(pv::MAX_LEVEL))
      cfg.error(k.barKey, "needs " + std::to_string(pv::MAX_LEVEL) + " segments, one per level");
    this->*k.price = labelOn(cfg, k.priceKey);
  }
  balanceLabel = labelOn(cfg, "balanceLabel");
  upgradeMessage = labelOn(cfg, "upgradeMessage");
  // Without this setting priceDecor stays empty and the decoration loop does nothing. Ten objects
  // give two per power-up; twelve are reported, since an even split over five rows would leave two
  // that no row switches.
  if (cfg.has("priceDecor")) {
    priceDecor = cfg.objects("priceDecor");
    if (priceDecor.size() % std::size(kKinds) != 0)
      cfg.error("priceDecor", "needs the same number of objects for each of the " + std::to_string(std::size(kKinds)) +
                                  " power-ups, in their order");
  }
}

void UpgradeManager::awake() { upgradeManager = this; }

void UpgradeManager::onDestroy() {
  // Another instance may have taken the shared pointer in its own awake or start; it must not lose
  // it when this one goes.
  if (upgradeManager == this) upgradeManager = nullptr;
}

void UpgradeManager::start() {
  upgradeManager = this;
  callEveryFirstTime();
}

void UpgradeManager::update() {
  if (UI::backKeyReleased()) cancelButtonClicked();
}

// Overwrites the members without drawing anything, so callers have to redraw the labels and the
// bars afterwards.
void UpgradeManager::reload() {
  totalBalance = pv::coins();
  for (const Kind& k : kKinds) this->*k.level = pv::level(k.levelKey);
}

// The reload comes first because the later steps draw from the members. Setting previous_upgrade
// to NONE makes it differ from GLIDER; otherwise ActivatePerticular could take the refresh for a
// repeated tap and return without writing the message.
void UpgradeManager::callEveryFirstTime() {
  reload();
  current_upgrade = GLIDER;
  previous_upgrade = NONE;
  ActivatePerticular();
  UpdateAllStaticLabels();
  UpdateAllUpgrades();
}

// The purchase comes before the highlights, so they judge what is left after it. With 500 coins
// and a newly selected power mask at level 0, the tap buys level 1 and leaves 0 coins; the next
// level costs 1000, so the message is MSG_POOR.
void UpgradeManager::itemClicked(int kind) {
  previous_upgrade = current_upgrade;
  current_upgrade = kind;
  updatePerticularUpgrade();
  ActivatePerticular();
  UpdateAllStaticLabels();
}

void UpgradeManager::GliderButtonClicked() { itemClicked(GLIDER); }
void UpgradeManager::PowerMaskButtonClicked() { itemClicked(POWER_MASK); }
void UpgradeManager::RollerSkatesButtonClicked() { itemClicked(ROLLER_SKATES); }
void UpgradeManager::MagnetButtonClicked() { itemClicked(MAGNET); }
void UpgradeManager::BikeButtonClicked() { itemClicked(SUPER_BIKE); }
void UpgradeManager::UrnButtonClicked() { itemClicked(URN); }
void UpgradeManager::DiamondButtonClicked() { itemClicked(DIAMOND); }

void UpgradeManager::cancelButtonClicked() {
  UI* ui = UI::uiManagerScript;
  // Without a store page to bring in, this page stays where it is, as sliding it out would leave
  // nothing in its place.
  if (!ui || !ui->storeScreenTemplate) return;
  UI::twinPositionToOutOFScreen(ui->upgradsScreenTemplate);
  UI::twinPositionToCenterOFScreen(ui->storeScreenTemplate);
}

void UpgradeManager::updatePerticularUpgrade() {
  const Kind* k = kindOf(current_upgrade);
  if (!k) return;
  // A reference to the member itself: updateUpgradeRecord reads the same counter inside the
  // transaction, so raising it here decides what is stored.
  int& level = this->*k->level;
  // At level 4 exactly 2500 coins still buy the last level and 2499 do not; level 5 stops at the
  // first test.
  if (level > MAX_UPGRADE || totalBalance < priceAt(level)) return;
  // The shown balance may be older than the stored one (changed elsewhere since the refresh):
  // a purchase the stored balance cannot cover is refused and the page shows the truth.
  if (pv::coins() < priceAt(level)) {
    reload();
    UpdateAllStaticLabels();
    UpdateAllUpgrades();
    return;
  }
  javafunctioncall::Set_Flurry_Event(k->event);
  // Taken before the level rises, because priceAt would then give the price of the level after:
  // the step from 0 to 1 costs 500, not 1000.
  const int price = priceAt(level);
  level += 1;  // what updateUpgradeRecord stores, paid for in the same transaction
  if (!updateBalance(-price, k->kind)) {
    // The spend was refused, so the raised counter goes back to the level the profile still holds.
    level -= 1;
    return;
  }
  const std::vector<GameObject*>& bar = this->*k->bar;
  // Levels count from 1 and segments from 0, so reaching level 1 lights segment 0. The size test
  // covers a bar configured with too few segments.
  if (static_cast<size_t>(level - 1) < bar.size()) setActive(bar[static_cast<size_t>(level - 1)], true);
}

// The sign selects the path. Zero or more is banked and upgradeType plays no part; -500 is handed
// to buy as a price of 500.
bool UpgradeManager::updateBalance(int coins, int upgradeType) {
  bool done = true;
  if (coins >= 0) pv::bankCoins(coins);
  else done = pv::buy(-coins, [&] { updateUpgradeRecord(upgradeType); });
  // Read back instead of calculated, so the label is right after a refused spend as well as after
  // a completed one.
  totalBalance = pv::coins();
  setText(balanceLabel, std::to_string(totalBalance));
  return done;
}

// Runs inside the transaction opened by updateBalance and stores the counter as it stands, so the
// caller must have raised it beforehand. A kind without a row writes nothing.
void UpgradeManager::updateUpgradeRecord(int upgradeType) {
  if (const Kind* k = kindOf(upgradeType)) platform::Profile::SetInt(k->levelKey, this->*k->level);
}

void UpgradeManager::deActivateAll() {
  for (const Kind& k : kKinds) {
    setActive(this->*k.selected, false);
    setActive(this->*k.background, false);
  }
}

void UpgradeManager::ActivatePerticular() {
  // Further taps on the selected item buy further levels but leave the message as it was.
  if (current_upgrade == previous_upgrade) return;
  deActivateAll();
  const Kind* k = kindOf(current_upgrade);
  if (!k) return;  // urn and diamond: every highlight off, the message unchanged
  const int level = this->*k->level;
  setActive(this->*k->selected, true);
  const std::string* message = &MSG_POOR;
  if (totalBalance >= priceAt(level)) {
    setActive(this->*k->background, true);
    message = &MSG_INFO;
  }
  // This test has to come last. At level 5 priceAt still gives 2500, so the balance test above has
  // already picked MSG_INFO or MSG_POOR for a power-up that has nothing left to buy.
  if (level > MAX_UPGRADE) message = &MSG_DONE;
  setText(upgradeMessage, *message);
}

void UpgradeManager::UpdateAllStaticLabels() {
  setText(balanceLabel, std::to_string(totalBalance));
  // With ten objects this is 2, and the magnet in row 3 owns entries 6 and 7. An empty list gives
  // 0.
  const size_t perKind = priceDecor.size() / std::size(kKinds);
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const Kind& k = kKinds[i];
    const int level = this->*k.level;
    const bool maxed = level >= pv::MAX_LEVEL;
    UILabel* price = this->*k.price;
    setText(price, maxed ? "MAX" : std::to_string(priceAt(level)));
    // A price the balance does not cover reads so: the gold of a price turns to a muted red.
    if (price) price->color = maxed || totalBalance >= priceAt(level) ? kPriceColour : kShortColour;
    for (size_t j = 0; j < perKind; ++j) setActive(priceDecor[i * perKind + j], !maxed);
  }
}

void UpgradeManager::UpdateAllUpgrades() {
  for (const Kind& k : kKinds) {
    const std::vector<GameObject*>& bar = this->*k.bar;
    // At level 3 segments 0, 1 and 2 go on and the rest go off. Switching off matters when a
    // reload finds a lower level than the one shown.
    for (size_t i = 0; i < bar.size(); ++i) setActive(bar[i], static_cast<int>(i) < this->*k.level);
  }
}

}  // namespace velmora
