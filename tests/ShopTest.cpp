// The shop on the real game level: the balance rules every spend and deposit shares, the
// store's way back, the upgrades page (prices by level, what a tap buys and shows), the items
// page (greyed and live buy button, counts) and the character select page with the runner
// that follows it.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/sqlite/SqliteProfileStore.h"
#include "platform/sqlite/WriteBehindProfile.h"
#include "profile/MeManager.h"
#include "profile/ProfileValues.h"
#include "profile/PurchaseScreenManager.h"
#include "profile/StoreManager.h"
#include "profile/UpgradeManager.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "support/GameFixture.h"

namespace {

using UI = velmora::UIManagerScript;
using Up = velmora::UpgradeManager;
using Buy = velmora::PurchaseScreenManager;
using Me = velmora::MeManager;
namespace pv = velmora::profile_values;

// Boots the game level on a prepared profile and drives the shop by button names. Tests read the
// outcome from three sides: the stored profile, the objects and labels on the page, and the
// analytics events sent.
class ShopTest : public testing_support::GameFixture {
 protected:
  // A profile past its first start, so the values a test writes are kept at boot.
  void bootWith(std::initializer_list<std::pair<const char*, int>> values) {
    // The values must be in the profile before boot(), because that is when the game reads them.
    // The mark goes in with them, so they are not taken for a first start.
    profile.setInt("SetPlayerProfile", 1);
    for (const auto& [k, v] : values) profile.setInt(k, v);
    boot();
    step();
  }
  // Runs a button's handler directly, whether or not the button is on. Tests use it for presses
  // that click() would refuse. A name that is not registered throws from at().
  void call(const std::string& op) { engine::Registry::operations().at(op)(); }
  // The label may sit on a child of the named object. If there is none, a text naming the object
  // is returned, so the comparison in the test fails with a useful message and nothing is
  // dereferenced.
  std::string text(const std::string& labelObject) {
    engine::GameObject* o = obj(labelObject);
    engine::UILabel* l = o ? o->getInChildren<engine::UILabel>() : nullptr;
    return l ? l->text : "<no label " + labelObject + ">";
  }
  void openUpgrades() {
    // A failed ASSERT here ends only this helper. The test that called it goes on, with the
    // failure recorded.
    ASSERT_TRUE(click("StoreButton"));
    ASSERT_TRUE(click("StoreUpgradesButton"));
    ASSERT_EQ(UI::currentPage, UI::PAGE_UP_GRADE);
  }
  void openItems() {
    ASSERT_TRUE(click("StoreButton"));
    ASSERT_TRUE(click("StorePurchaseButton"));
    ASSERT_EQ(UI::currentPage, UI::PAGE_PURCHASE);
  }
  // Mentions of an analytics event, on the log or at the plugins.
  int sent(const std::string& event) {
    // Any line that contains the name counts, and the log and the plugin calls are added together.
    // Tests that want the events of one tap clear the log just before it.
    int n = 0;
    for (const std::string& l : engine::Log::lines()) n += l.find(event) != std::string::npos;
    for (const std::string& c : plugins.calls) n += c.find(event) != std::string::npos;
    return n;
  }
  // These dereference the page's static instance without a check, so they may be used only after
  // the level has been booted.
  Up& up() { return *Up::upgradeManager; }
  Buy& items() { return *Buy::purchaseManager; }
};

// ---- Balance rules ------------------------------------------------------------------------

TEST_F(ShopTest, BalanceNeverWrapsNorGoesBelowZero) {
  // Only the profile is needed for the balance rules, so no level is booted.
  install();
  struct Bank {
    int balance;
    long long amount;
    int after;
  };
  // 2147483600 + 100 would pass the largest int, 2147483647, so the balance stops there. From -40
  // a deposit starts at 0 and gives 10, not -30.
  for (const Bank& c : {Bank{0, 50, 50}, Bank{2147483600, 100, INT_MAX}, Bank{INT_MAX, 1, INT_MAX},
                        Bank{-40, 10, 10} /* a damaged balance counts as none */}) {
    profile.setInt("Coins", c.balance);
    EXPECT_EQ(pv::bankCoins(c.amount), c.after) << c.balance << " + " << c.amount;
    EXPECT_EQ(profile.getInt("Coins"), c.after);
  }
  struct Spend {
    int balance, cost;
    bool done;
    int after;
  };
  // A cost equal to the balance is covered, and one coin short is refused with nothing taken. A
  // negative cost is refused as well, or spending -100 would add coins.
  for (const Spend& c : {Spend{500, 500, true, 0}, Spend{499, 500, false, 499}, Spend{0, 1, false, 0},
                         Spend{800, -100, false, 800}, Spend{-5, 0, true, 0}}) {
    profile.setInt("Coins", c.balance);
    EXPECT_EQ(pv::spendCoins(c.cost), c.done) << c.balance << " - " << c.cost;
    EXPECT_EQ(pv::coins(), c.after);
  }
}

TEST_F(ShopTest, DamagedLevelsAndCountsAreHeldToTheirRange) {
  install();
  struct Case {
    int stored, level, count;
  };
  // Levels are held between 0 and 5, while counts have a lower bound only: a stored 9 reads as
  // level 5 but as a count of 9.
  for (const Case& c : {Case{-3, 0, 0}, Case{0, 0, 0}, Case{4, 4, 4}, Case{9, 5, 9}, Case{INT_MIN, 0, 0}}) {
    profile.setInt("GliderLevel", c.stored);
    profile.setInt("UrnCnt", c.stored);
    EXPECT_EQ(pv::level("GliderLevel"), c.level) << c.stored;
    EXPECT_EQ(pv::count("UrnCnt"), c.count) << c.stored;
  }
  profile.setString("GliderLevel", "lots");  // not a number
  EXPECT_EQ(pv::level("GliderLevel"), 0);
}

// ---- Store ----------------------------------------------------------------------------------

TEST_F(ShopTest, StoreLeadsBackToWhereTheShoppingBegan) {
  // "<back>" is a release of the back key; "@results" brings the results page up first.
  struct Route {
    // The taps to make in order, then the page they must end on. The longer routes pass through
    // the upgrades or items page, which must not replace the remembered start.
    std::vector<std::string> steps;
    int current;
  };
  const Route routes[] = {
      {{"StoreButton"}, UI::PAGE_STORE},
      {{"StoreButton", "StoreBackButton"}, UI::PAGE_MAIN_MENU},
      {{"StoreButton", "<back>"}, UI::PAGE_MAIN_MENU},
      {{"StoreButton", "StoreUpgradesButton", "UpgradeBackButton", "StoreBackButton"}, UI::PAGE_MAIN_MENU},
      {{"StoreButton", "StorePurchaseButton", "<back>", "<back>"}, UI::PAGE_MAIN_MENU},
      {{"@results", "ResultStoreButton", "StoreUpgradesButton", "<back>", "StoreBackButton"}, UI::PAGE_RESULT},
      {{"@results", "ResultStoreButton", "StorePurchaseButton", "PurchaseBackButton", "<back>"}, UI::PAGE_RESULT},
      {{"StoreButton", "StoreUpgradesButton", "<back>"}, UI::PAGE_STORE},
  };
  for (const Route& r : routes) {
    std::string name;
    for (const std::string& s : r.steps) name += s + " ";
    SCOPED_TRACE(name);
    // Each route gets a level of its own. The remembered page would otherwise carry over from the
    // route before.
    bootWith({});
    for (const std::string& s : r.steps) {
      if (s == "<back>") {
        backKey();
      } else if (s == "@results") {
        // The results page is put up by hand, without playing a run. The menu has to leave first,
        // so that results is the page the store is opened from.
        UI::twinPositionToOutOFScreen(UI::uiManagerScript->mainMaenuTemplate);
        UI::twinPositionToCenterOFScreen(UI::uiManagerScript->resultScreenTemplate);
      } else {
        ASSERT_TRUE(click(s)) << s;
      }
    }
    EXPECT_EQ(UI::currentPage, r.current);
    // The page number and the page's object are checked separately, as the number alone would not
    // show that the page is visible.
    EXPECT_TRUE(on(UI::uiManagerScript->pageObject(r.current)->name()));
    // Called by hand so that the next boot starts afresh. GoogleTest calls it once more when the
    // test ends, so it must stand being repeated.
    TearDown();
  }
}

TEST_F(ShopTest, StoreBackDoesNothingBeforeItWasOpenedFromMenuOrResults) {
  bootWith({});
  // Opened from a page that is neither: no way back is known yet.
  UI::twinPositionToOutOFScreen(UI::uiManagerScript->mainMaenuTemplate);
  // The about page comes up in between, so the page before the store is neither the menu nor the
  // results.
  UI::twinPositionToCenterOFScreen(UI::uiManagerScript->aboutTemplate);
  UI::twinPositionToOutOFScreen(UI::uiManagerScript->aboutTemplate);
  UI::twinPositionToCenterOFScreen(UI::uiManagerScript->storeScreenTemplate);
  EXPECT_EQ(velmora::StoreManager::storeManager->previousPage, 0);
  // The button can be pressed, but with no page remembered the press has no effect. The back key
  // must behave the same way.
  ASSERT_TRUE(click("StoreBackButton"));
  backKey();
  EXPECT_EQ(UI::currentPage, UI::PAGE_STORE);
  EXPECT_TRUE(on("storeScreenTemplate"));
}

// ---- Upgrades -------------------------------------------------------------------------------

TEST_F(ShopTest, EachTapBuysTheNextLevelAtItsPrice) {
  // Level before, balance: what one tap on the glider leaves.
  struct Case {
    int level, balance;
    bool buys;
    const char* price;  // the price label afterwards (MAX at the top level)
  };
  const Case cases[] = {
      {0, 500, true, "1000"},  {0, 499, false, "500"},   {1, 1000, true, "1500"}, {2, 1500, true, "2000"},
      {3, 2000, true, "2500"}, {4, 2500, true, "MAX"},   {4, 2499, false, "2500"}, {5, 99999, false, "MAX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " with " + std::to_string(c.balance));
    bootWith({{"GliderLevel", c.level}, {"Coins", c.balance}});
    openUpgrades();
    engine::Log::clear();
    ASSERT_TRUE(click("GliderUpgradeButton"));
    const int level = c.level + (c.buys ? 1 : 0);
    const int balance = c.balance - (c.buys ? Up::COST_GENERAL[c.level] : 0);
    EXPECT_EQ(profile.getInt("GliderLevel"), level);
    EXPECT_EQ(profile.getInt("Coins"), balance);
    EXPECT_EQ(up().GliderUpgradeCnt, level);
    EXPECT_EQ(text("UpgradeBalanceLabel"), std::to_string(balance));
    EXPECT_EQ(text("GliderCostLabel"), c.price);
    EXPECT_EQ(sent("GLIDER_UPGRADE"), c.buys ? 1 : 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(on("GliderFillBar" + std::to_string(i + 1)), i < level) << "segment " << i;
    TearDown();
  }
}

TEST_F(ShopTest, FiveLevelsOfOnePowerUpCost7500AndTheRunUsesThem) {
  bootWith({{"Coins", 8000}});
  openUpgrades();
  // Five taps cost 500 + 1000 + 1500 + 2000 + 2500 = 7500 and leave 500. The sixth must change
  // nothing and send no event.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(click("MagnetUpgradeButton"));
  EXPECT_EQ(profile.getInt("MagnetLevel"), 5);
  EXPECT_EQ(profile.getInt("Coins"), 500);
  EXPECT_EQ(sent("MAGNET_UPGRADE"), 5);
  // The power-up reads the bought level at the next run's set-up.
  auto* player = velmora::PlayerController::playerController;
  ASSERT_NE(player, nullptr);
  player->GetUpgrades();
  // The level is used as the index, so the table needs six entries, for levels 0 to 5.
  EXPECT_EQ(player->magnetDistance, player->upgradesDistance[5]);
}

TEST_F(ShopTest, SelectionAndMessageFollowTheItemTapped) {
  bootWith({{"Coins", 1500}, {"MagnetLevel", 5}});
  openUpgrades();
  // The refresh selects the glider; the first tap on it buys but leaves what the refresh showed.
  EXPECT_TRUE(on("GliderSelected"));
  EXPECT_TRUE(on("Glider_BgSelected"));
  EXPECT_EQ(text("UpgradeMessage"), Up::MSG_INFO);
  ASSERT_TRUE(click("GliderUpgradeButton"));
  EXPECT_EQ(profile.getInt("Coins"), 1000);
  EXPECT_EQ(text("UpgradeMessage"), Up::MSG_INFO);

  // Another item buys its level and moves the selection; the message is about what is left.
  ASSERT_TRUE(click("PowerMaskUpgradeButton"));
  EXPECT_EQ(profile.getInt("PowerMaskLevel"), 1);
  EXPECT_EQ(profile.getInt("Coins"), 500);
  EXPECT_FALSE(on("GliderSelected"));
  EXPECT_TRUE(on("PowerMaskSelected"));
  EXPECT_FALSE(on("PowerMask_BgSelected"));  // 500 left, the next mask level costs 1000
  EXPECT_EQ(text("UpgradeMessage"), Up::MSG_POOR);

  // A power-up at the top level buys nothing and says so.
  engine::Log::clear();
  ASSERT_TRUE(click("MagnetUpgradeButton"));
  EXPECT_EQ(profile.getInt("MagnetLevel"), 5);
  EXPECT_EQ(profile.getInt("Coins"), 500);
  EXPECT_EQ(sent("MAGNET_UPGRADE"), 0);
  EXPECT_EQ(text("UpgradeMessage"), Up::MSG_DONE);
  EXPECT_EQ(text("MagnetCostLabel"), "MAX");

  // The urn and the diamond switch every highlight off and leave the rest.
  call("UpgradeManager.UrnButtonClicked");
  for (const char* h : {"GliderSelected", "PowerMaskSelected", "RollerSkatesSelected", "MagnetSelected",
                        "BikeSelected", "Glider_BgSelected", "PowerMask_BgSelected", "RollerSkates_BgSelected",
                        "Magnet_BgSelected", "Bike_BgSelected"})
    EXPECT_FALSE(on(h)) << h;
  EXPECT_EQ(text("UpgradeMessage"), Up::MSG_DONE);
  EXPECT_EQ(profile.getInt("Coins"), 500);
}

TEST_F(ShopTest, AnUpgradeTheStoredBalanceNoLongerCoversIsRefused) {
  bootWith({{"Coins", 500}});
  openUpgrades();
  // The page still shows 500 and would allow the tap. The purchase has to go by the stored balance
  // of 100.
  profile.setInt("Coins", 100);  // spent elsewhere after the page was drawn
  call("UpgradeManager.GliderButtonClicked");
  EXPECT_EQ(profile.getInt("Coins"), 100);
  EXPECT_EQ(profile.getInt("GliderLevel"), 0);
  EXPECT_FALSE(on("GliderFillBar1"));
  // Even a refused tap refreshes the label, so the page shows the real balance again.
  EXPECT_EQ(text("UpgradeBalanceLabel"), "100");
}

// A damaged level reads as the nearest one: -4 as 0 (the first price), 12 as the last level,
// which has no next price and reads MAX (it used to read "NEXT LEVEL 2500").
TEST_F(ShopTest, DamagedLevelsShowTheirNearestPrice) {
  bootWith({{"Coins", 10000}, {"GliderLevel", -4}, {"PowerMaskLevel", 12}});
  openUpgrades();
  EXPECT_EQ(text("GliderCostLabel"), "500");
  EXPECT_EQ(text("PowerMaskCostLabel"), "MAX");
  EXPECT_FALSE(on("PowerMaskUpgradeNextCaption"));
  EXPECT_FALSE(on("PowerMaskUpgradeCoinIcon"));
  EXPECT_TRUE(on("GliderUpgradeNextCaption"));
  ASSERT_TRUE(click("PowerMaskUpgradeButton"));
  EXPECT_EQ(profile.getInt("Coins"), 10000);
  ASSERT_TRUE(click("GliderUpgradeButton"));
  EXPECT_EQ(profile.getInt("GliderLevel"), 1);
}

// A price the balance cannot cover reads in another colour than one it can.
TEST_F(ShopTest, APriceTheBalanceCannotCoverLooksSo) {
  bootWith({{"Coins", 1200}, {"GliderLevel", 1}, {"MagnetLevel", 3}});
  openUpgrades();
  const auto colour = [&](const char* label) { return obj(label)->getInChildren<engine::UILabel>()->color; };
  EXPECT_EQ(text("GliderCostLabel"), "1000");
  EXPECT_EQ(text("MagnetCostLabel"), "2000");
  EXPECT_NE(colour("GliderCostLabel"), colour("MagnetCostLabel"));
  EXPECT_EQ(colour("GliderCostLabel"), colour("PowerMaskCostLabel"));  // 500: covered
}

// ---- Items ----------------------------------------------------------------------------------

TEST_F(ShopTest, BuyButtonIsLiveOnlyWhileTheBalanceCoversThePrice) {
  struct Case {
    int balance;
    const char* item;
    bool live;
  };
  // The balances sit on both sides of a price: the mask costs 1000, the bike 2000 and the urn 800.
  // A balance equal to the price is enough.
  for (const Case& c : {Case{999, "PurchasePowerMaskButton", false}, Case{999, "PurchaseBikeButton", false},
                        Case{999, "PurchaseUrnButton", true}, Case{1000, "PurchasePowerMaskButton", true},
                        Case{1999, "PurchaseBikeButton", false}, Case{2000, "PurchaseBikeButton", true},
                        Case{0, "PurchaseUrnButton", false}}) {
    SCOPED_TRACE(std::string(c.item) + " with " + std::to_string(c.balance));
    bootWith({{"Coins", c.balance}});
    openItems();
    ASSERT_TRUE(click(c.item));
    EXPECT_EQ(on("PurchaseBuyButton"), c.live);
    // Exactly one of the two looks is on, so the button neither vanishes nor shows twice.
    EXPECT_EQ(on("PurchaseBuyDeselect"), !c.live);
    TearDown();
  }
}

TEST_F(ShopTest, BuyingAnItemCountsItAndGreysTheButtonWhenTheRestFallsShort) {
  bootWith({{"Coins", 999}, {"UrnCnt", 2}});
  openItems();
  // The refresh shows the power mask.
  EXPECT_EQ(items().button_selected, Buy::FACE_MASK);
  // The mask's own count, not the 2 urns already owned. The page starts on the mask even though
  // 999 coins do not cover it.
  EXPECT_EQ(text("PurchaseCountLabel"), "Count:0");
  EXPECT_EQ(text("PurchaseCostLabel"), "Cost:1000 coins");
  EXPECT_EQ(text("PurchaseDescriptionLabel"), Buy::Dis_Str_PowerMask);
  EXPECT_EQ(text("PurchaseBalanceLabel"), "999");

  ASSERT_TRUE(click("PurchaseUrnButton"));
  EXPECT_TRUE(on("PurchaseUrnSelected"));
  EXPECT_FALSE(on("PurchasePowerMaskSelected"));
  EXPECT_EQ(text("PurchaseCountLabel"), "Count:2");
  EXPECT_EQ(text("PurchaseDescriptionLabel"), Buy::Dis_Str_Urn);
  ASSERT_TRUE(click("PurchaseBuyButton"));
  // 999 - 800 leaves 199, less than a second urn costs, so the same press that buys also greys the
  // button.
  EXPECT_EQ(profile.getInt("Coins"), 199);
  EXPECT_EQ(profile.getInt("UrnCnt"), 3);
  EXPECT_EQ(text("PurchaseCountLabel"), "Count:3");
  EXPECT_EQ(text("PurchaseBalanceLabel"), "199");
  EXPECT_EQ(sent("URN_PURCHASE"), 1);
  EXPECT_FALSE(on("PurchaseBuyButton"));
  EXPECT_TRUE(on("PurchaseBuyDeselect"));

  // A button that is switched off cannot be clicked, so the handler is called directly to show
  // that it checks the balance itself and does not rely on the button's look.
  EXPECT_FALSE(click("PurchaseBuyButton"));
  call("PurchaseScreenManager.buyButtonClicked");  // a press the greyed look should have stopped
  EXPECT_EQ(profile.getInt("Coins"), 199);
  EXPECT_EQ(profile.getInt("UrnCnt"), 3);
  EXPECT_EQ(sent("URN_PURCHASE"), 1);
}

TEST_F(ShopTest, TheSameItemCanBeBoughtAgainWhileTheBalanceAllows) {
  bootWith({{"Coins", 2000}});
  openItems();
  // No item is tapped first, because the page opens with the mask selected. The first purchase
  // leaves 1000, which is just enough for the second.
  ASSERT_TRUE(click("PurchaseBuyButton"));
  EXPECT_TRUE(on("PurchaseBuyButton"));
  ASSERT_TRUE(click("PurchaseBuyButton"));
  EXPECT_EQ(profile.getInt("Coins"), 0);
  EXPECT_EQ(profile.getInt("PowerMaskCnt"), 2);
  EXPECT_TRUE(on("PurchaseBuyDeselect"));
  // What the in-run mask button offers next run.
  EXPECT_EQ(pv::count("PowerMaskCnt"), 2);
}

// While the file cannot take writes, every page reads the balance the game has spent to, not
// the one on disk: a quick second purchase the balance no longer covers is refused, and what
// reaches the file at last is coins and goods that agree.
TEST_F(ShopTest, AQuickSecondPurchaseWhileWritesAreSlowCannotSpendTwice) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "velmora-shop-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const std::string path = (dir / "profile.db").string();
  std::string message;
  {
    auto tool = platform::SqliteProfileStore::open(path, message);
    ASSERT_TRUE(tool) << message;
    tool->setInt("SetPlayerProfile", 1);
    tool->setInt("Coins", 1300);
  }
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      platform::SqliteProfileStore::setFaultHook({});
      fs::remove_all(dir);
    }
  } cleanup{dir};
  auto game = platform::WriteBehindProfile::open(path, message);
  ASSERT_TRUE(game) << message;
  profileStore = game.get();
  boot();
  step();
  ASSERT_TRUE(game->flush(10));
  // Another program holds the file from here on: nothing the shop writes reaches it yet.
  platform::SqliteProfileStore::setFaultHook([](const std::string&) { return SQLITE_BUSY; });

  openItems();
  ASSERT_TRUE(click("PurchaseUrnButton"));
  ASSERT_TRUE(click("PurchaseBuyButton"));
  call("PurchaseScreenManager.buyButtonClicked");  // the second press, in the same moment
  EXPECT_EQ(game->getInt("Coins"), 500);  // an urn is 800
  EXPECT_EQ(game->getInt("UrnCnt"), 1);
  EXPECT_EQ(text("PurchaseBalanceLabel"), "500");
  ASSERT_TRUE(click("PurchaseBackButton"));
  ASSERT_TRUE(click("StoreUpgradesButton"));
  EXPECT_EQ(text("UpgradeBalanceLabel"), "500");
  call("UpgradeManager.GliderButtonClicked");  // 500
  call("UpgradeManager.GliderButtonClicked");  // 1000: more than is left
  EXPECT_EQ(game->getInt("Coins"), 0);
  EXPECT_EQ(game->getInt("GliderLevel"), 1);
  EXPECT_EQ(text("UpgradeBalanceLabel"), "0");
  EXPECT_GT(game->unsaved(), 0u);  // none of it could reach the file
  // The writer meets the held file on its own thread: waited for, not assumed to have happened.
  for (int i = 0; i < 2000 && game->saveProblem().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(game->saveProblem(), "");

  platform::SqliteProfileStore::setFaultHook({});
  ASSERT_TRUE(game->flush(10));
  auto tool = platform::SqliteProfileStore::open(path, message);
  ASSERT_TRUE(tool) << message;
  EXPECT_EQ(tool->getInt("Coins"), 0);
  EXPECT_EQ(tool->getInt("UrnCnt"), 1);
  EXPECT_EQ(tool->getInt("GliderLevel"), 1);
  eng.reset();
  platform::Services::clear();
}

// ---- Character select -----------------------------------------------------------------------

TEST_F(ShopTest, SelectingLiselMakesHerTheRunner) {
  bootWith({});
  // With no runner stored, Tovan is the one who stands in the level.
  EXPECT_TRUE(on("TovanPlayer"));
  EXPECT_FALSE(on("LiselPlayer"));
  ASSERT_TRUE(click("CharacterButton"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_ME);
  EXPECT_TRUE(on("TovanPortrait"));
  // There is nothing to select while the character on view is the stored one, so the button is off
  // and the text says so.
  EXPECT_FALSE(on("MeSelectButton"));
  EXPECT_EQ(text("MeDescription"), "Tovan is Selected");

  // With two characters either arrow leads to the other one and wraps at the ends: Lisel, Tovan
  // and Lisel again. Nothing is stored while browsing.
  for (const char* arrow : {"MeRightArrow", "MeLeftArrow", "MeLeftArrow"}) ASSERT_TRUE(click(arrow));
  EXPECT_EQ(Me::meManager->currPlayer, Me::PLAYER_LISEL);
  EXPECT_TRUE(on("LiselPortrait"));
  EXPECT_FALSE(on("TovanPortrait"));
  EXPECT_TRUE(on("MeSelectButton"));
  EXPECT_EQ(text("MeDescription"), "");

  ASSERT_TRUE(click("MeSelectButton"));
  // One press stores her, returns to the menu and swaps the runner in the level, without a new
  // boot.
  EXPECT_EQ(profile.getInt("Me"), 1);
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_TRUE(on("LiselPlayer"));
  EXPECT_FALSE(on("TovanPlayer"));

  ASSERT_TRUE(click("CharacterButton"));
  EXPECT_EQ(text("MeDescription"), "Lisel is Selected");
  EXPECT_FALSE(on("MeSelectButton"));
  // The back key closes the page just as its back button does.
  backKey();
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);

  // The HUD shows her face when it next comes up.
  UI::twinPositionToCenterOFScreen(UI::uiManagerScript->hudTemplate);
  // The face is chosen as the page comes up, so the HUD is brought up here without starting a run.
  EXPECT_TRUE(on("FaceLisel"));
  EXPECT_FALSE(on("FaceTovan"));
}

TEST_F(ShopTest, LeavingCharacterSelectWithoutSelectingKeepsTheRunner) {
  bootWith({{"Me", 1}});
  EXPECT_TRUE(on("LiselPlayer"));
  ASSERT_TRUE(click("CharacterButton"));
  // From Lisel the right arrow wraps round to Tovan. Only the portrait changes; the stored value
  // stays 1.
  ASSERT_TRUE(click("MeRightArrow"));
  EXPECT_TRUE(on("TovanPortrait"));
  ASSERT_TRUE(click("MeBackButton"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_MAIN_MENU);
  EXPECT_EQ(profile.getInt("Me"), 1);
  EXPECT_TRUE(on("LiselPlayer"));
}

// A damaged "Me" reads as the nearest runner, the same one on every page and in the run (it
// used to show Tovan on the select page and in the run, Lisel on the HUD).
TEST_F(ShopTest, AStoredRunnerThatNamesNeitherReadsAsTheNearestOne) {
  for (const auto& [stored, lisel] : {std::pair{7, true}, {-3, false}}) {
    SCOPED_TRACE(stored);
    bootWith({{"Me", stored}});
    EXPECT_EQ(on("LiselPlayer"), lisel);
    EXPECT_EQ(on("TovanPlayer"), !lisel);
    ASSERT_TRUE(click("CharacterButton"));
    EXPECT_EQ(on("LiselPortrait"), lisel);
    EXPECT_EQ(on("TovanPortrait"), !lisel);
    EXPECT_FALSE(on("MeSelectButton")) << "the shown runner is the chosen one";
    UI::twinPositionToCenterOFScreen(UI::uiManagerScript->hudTemplate);
    EXPECT_EQ(on("FaceLisel"), lisel);
    EXPECT_EQ(on("FaceTovan"), !lisel);
    TearDown();
  }
}

}  // namespace
