/*
 * Runs the store page that sells three consumable items for coins. One table, kItems, ties each
 * item to its price, profile key, text, count member and highlight, and the methods work by
 * looking up button_selected in it. A tap goes through select, which redraws the board and the buy
 * button; a purchase goes through updateBalance, which pays and counts in one transaction and then
 * reads the balance back. totalBalance is a copy of the stored balance, so it has to be refreshed
 * before showBuyButton is called.
 */
#include "profile/PurchaseScreenManager.h"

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

VELMORA_COMPONENT(PurchaseScreenManager);
VELMORA_STATIC(PurchaseScreenManager, purchaseManager);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, Power_Mask_cnt);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, Bike_cnt);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, Urn_cnt);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, button_selected);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, totalBalance);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, balanceLabel);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, descriptionLabel);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, costLabel);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, countLabel);
VELMORA_CONST(PurchaseScreenManager, NONE);
VELMORA_CONST(PurchaseScreenManager, FACE_MASK);
VELMORA_CONST(PurchaseScreenManager, BIKE);
VELMORA_CONST(PurchaseScreenManager, URN);
VELMORA_CONST(PurchaseScreenManager, Cost_PowerMask);
VELMORA_CONST(PurchaseScreenManager, Cost_Bike);
VELMORA_CONST(PurchaseScreenManager, Cost_Urn);
VELMORA_CONST(PurchaseScreenManager, Dis_Str_PowerMask);
VELMORA_CONST(PurchaseScreenManager, Dis_Str_Bike);
VELMORA_CONST(PurchaseScreenManager, Dis_Str_Urn);
VELMORA_SHOWN(PurchaseScreenManager, purchaseManager, powerMaskSelected);
VELMORA_SHOWN(PurchaseScreenManager, purchaseManager, bikeSelected);
VELMORA_SHOWN(PurchaseScreenManager, purchaseManager, urnSelected);
VELMORA_SHOWN(PurchaseScreenManager, purchaseManager, buyButton);
VELMORA_SHOWN(PurchaseScreenManager, purchaseManager, buyDeselect);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, descriptionObject);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, costObject);
VELMORA_LIVE(PurchaseScreenManager, purchaseManager, countObject);
VELMORA_OP(PurchaseScreenManager, purchaseManager, callEveryFirstTime);
VELMORA_OP(PurchaseScreenManager, purchaseManager, powerMaskClicked);
VELMORA_OP(PurchaseScreenManager, purchaseManager, bikeClicked);
VELMORA_OP(PurchaseScreenManager, purchaseManager, urnClicked);
VELMORA_OP(PurchaseScreenManager, purchaseManager, buyButtonClicked);
VELMORA_OP(PurchaseScreenManager, purchaseManager, cancelButtonClicked);
VELMORA_OP(PurchaseScreenManager, purchaseManager, updateDescriptionBoard);

namespace {

using M = PurchaseScreenManager;

// One row per item. The count and highlight are pointers to members, so the constant table can
// serve whichever page object is alive; they are applied with this->*. The description is held by
// address, so its text is read when the board is drawn.
struct Item {
  int kind;
  int price;
  // Strings made once: an event name longer than a short string's room would otherwise be
  // built on the heap at every purchase.
  std::string countKey;
  std::string event;
  const std::string* description;
  int M::*count;
  GameObject* M::*highlight;
};

// Rows are found by kind, not by position, so their order is free, but each kind must appear once
// because itemOf returns the first match.
const Item kItems[] = {
    {M::FACE_MASK, M::Cost_PowerMask, "PowerMaskCnt", "POWER_MASK_PURCHASE", &M::Dis_Str_PowerMask, &M::Power_Mask_cnt,
     &M::powerMaskSelected},
    {M::BIKE, M::Cost_Bike, "SuperBikeCnt", "BIKE_PURCHASE", &M::Dis_Str_Bike, &M::Bike_cnt, &M::bikeSelected},
    {M::URN, M::Cost_Urn, "UrnCnt", "URN_PURCHASE", &M::Dis_Str_Urn, &M::Urn_cnt, &M::urnSelected},
};

// Null for a kind without a row; select, updateDescriptionBoard and buyButtonClicked then return
// and leave the page as it is.
const Item* itemOf(int kind) {
  for (const Item& i : kItems)
    if (i.kind == kind) return &i;
  return nullptr;
}

UILabel* labelOf(GameObject* o) { return o ? o->getInChildren<UILabel>() : nullptr; }

void setText(UILabel* l, const std::string& s) {
  if (l) l->text = s;
}

}  // namespace

void PurchaseScreenManager::configure(const engine::ComponentConfig& cfg) {
  powerMaskSelected = cfg.object("powerMaskSelected");
  bikeSelected = cfg.object("bikeSelected");
  urnSelected = cfg.object("urnSelected");
  buyButton = cfg.object("buyButton");
  buyDeselect = cfg.object("buyDeselect");
  // An object left unset passes without an error, as labelOf and setText accept null; one that is
  // set but has no label is reported under its own key.
  auto labelled = [&cfg](const char* key) {
    GameObject* o = cfg.object(key);
    if (o && !labelOf(o)) cfg.error(key, "object \"" + o->name() + "\" carries no UILabel");
    return o;
  };
  descriptionObject = labelled("descriptionObject");
  costObject = labelled("costObject");
  countObject = labelled("countObject");
  balanceLabel = labelOf(labelled("balanceLabel"));
}

void PurchaseScreenManager::awake() { purchaseManager = this; }

void PurchaseScreenManager::onDestroy() {
  if (purchaseManager == this) purchaseManager = nullptr;
}

void PurchaseScreenManager::start() {
  purchaseManager = this;
  callEveryFirstTime();
}

void PurchaseScreenManager::update() {
  if (UI::backKeyReleased()) cancelButtonClicked();
}

// Resets the page to the face mask with fresh numbers from the profile. The order matters: the
// balance is read before showBuyButton compares it with the price, and the counts and labels are
// in place before updateDescriptionBoard writes them.
void PurchaseScreenManager::callEveryFirstTime() {
  totalBalance = pv::coins();
  setText(balanceLabel, std::to_string(totalBalance));
  for (const Item& i : kItems) this->*i.count = pv::count(i.countKey);
  button_selected = FACE_MASK;
  for (const Item& i : kItems) setActive(this->*i.highlight, i.kind == FACE_MASK);
  showBuyButton(Cost_PowerMask);
  descriptionLabel = labelOf(descriptionObject);
  costLabel = labelOf(costObject);
  countLabel = labelOf(countObject);
  updateDescriptionBoard();
}

void PurchaseScreenManager::updateDescriptionBoard() {
  const Item* item = itemOf(button_selected);
  if (!item) return;
  setText(countLabel, "Count:" + std::to_string(this->*item->count));
  setText(descriptionLabel, *item->description);
  setText(costLabel, "Cost:" + std::to_string(item->price) + " coins");
}

// Exactly one of the two button objects is asked to show; a balance equal to the price is enough
// to buy.
void PurchaseScreenManager::showBuyButton(int price) {
  const bool affordable = totalBalance >= price;
  setActive(buyDeselect, !affordable);
  setActive(buyButton, affordable);
}

// An unknown kind is turned away before button_selected changes, so the selection, highlight and
// board keep agreeing with each other.
void PurchaseScreenManager::select(int kind) {
  const Item* item = itemOf(kind);
  if (!item) return;
  button_selected = kind;
  for (const Item& i : kItems) setActive(this->*i.highlight, i.kind == kind);
  updateDescriptionBoard();
  showBuyButton(item->price);
}

void PurchaseScreenManager::powerMaskClicked() { select(FACE_MASK); }
void PurchaseScreenManager::bikeClicked() { select(BIKE); }
void PurchaseScreenManager::urnClicked() { select(URN); }

void PurchaseScreenManager::buyButtonClicked() {
  const Item* item = itemOf(button_selected);
  if (!item) return;
  // The minus sign is what makes updateBalance buy instead of bank, so prices must stay above
  // zero: a price of 0 would take the banking branch and deliver nothing.
  updateBalance(-item->price);
  showBuyButton(item->price);  // the same item can be bought again at once while the balance allows
}

// Zero or more is added to the balance; a negative amount buys one of the selected item for that
// many coins. With 500 coins and a price of 300, -300 leaves 200, and the caller's showBuyButton
// then swaps in buyDeselect.
void PurchaseScreenManager::updateBalance(int coins) {
  const Item* item = itemOf(button_selected);
  if (coins >= 0) {
    pv::bankCoins(coins);
  } else if (item) {
    // Counted on from the stored count, held so that it cannot wrap; paid for together.
    const int count = pv::saturatingAdd(pv::count(item->countKey), 1);
    // When the balance falls short, buy writes nothing and returns false, so the event, the count
    // member and its label are left alone as well.
    if (pv::buy(-coins, item->countKey, count)) {
      javafunctioncall::Set_Flurry_Event(item->event);
      this->*item->count = count;
      setText(countLabel, "Count:" + std::to_string(count));
    }
  }
  // Read back rather than computed, so the page shows the stored balance whether the purchase went
  // through or was refused.
  totalBalance = pv::coins();
  setText(balanceLabel, std::to_string(totalBalance));
}

// Goes back to the store page, not the main menu; if that page is not there to bring in, this one
// stays where it is.
void PurchaseScreenManager::cancelButtonClicked() {
  UI* ui = UI::uiManagerScript;
  if (!ui || !ui->storeScreenTemplate) return;
  UI::twinPositionToOutOFScreen(ui->purchaseScreenTemplate);
  UI::twinPositionToCenterOFScreen(ui->storeScreenTemplate);
}

}  // namespace velmora
