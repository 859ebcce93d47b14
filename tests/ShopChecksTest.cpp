// The shop and the missions page from outside: the headless simulator plays the shop scripts
// under tools/checks against a profile file, and these tests read the trace it prints and
// the profile it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Registry.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The scripts are found from the data folder, which must lie beside tools in the same parent
// folder.
const fs::path kChecks = fs::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks";
// Page numbers as they appear in the trace under UIManagerScript.currentPage. They are written out
// here because these tests see the game only through its output, so they have to change together
// with the game's own numbers.
constexpr int kMenu = 4, kMe = 5, kPurchase = 7, kStore = 9, kUpgrades = 10, kMissions = 14;

using testing_support::dumpProfile;
using testing_support::setProfile;
using testing_support::TempProfile;

// A profile past its first start holding these values.
void prepare(const TempProfile& p, std::initializer_list<std::string> words) {
  // The mark for a finished first start comes with every profile, so that the values given in
  // words are kept when the game boots.
  setProfile(p.path(), "SetPlayerProfile 1");
  for (const std::string& w : words) setProfile(p.path(), w);
}

std::vector<json> simulate(const std::string& script, long frames, const std::vector<std::string>& fields,
                           const TempProfile& profile) {
  // The fixed seed makes a run repeatable, which the checks on single frames depend on.
  return testing_support::simulate(
      {.script = kChecks / script, .frames = frames, .trace = fields, .seed = 5, .profile = profile.path()});
}

// The values of a field at frames 1, 2, ... n.
std::vector<json> column(const std::vector<json>& t, const std::string& field) {
  std::vector<json> out;
  for (const json& line : t) out.push_back(line[field]);
  return out;
}

TEST(ShopChecks, EveryFieldOfTheShopPagesIsTraceableByItsName) {
  // A multimap, because four of the classes are listed twice: once for the values and once for the
  // constants and objects. A plain map would keep one entry per class and leave the other list
  // unchecked.
  const std::multimap<std::string, std::vector<std::string>> expected = {
      {"StoreManager", {"storeManager", "previousPage"}},
      {"UpgradeManager",
       {"upgradeManager", "current_upgrade", "previous_upgrade", "GliderUpgradeCnt", "PowerMaskUpgradeCnt",
        "RollerSkatesUpgradeCnt", "MagnetUpgradeCnt", "SuperBikeUpgradeCnt", "totalBalance", "balanceLabel",
        "upgradeMessage", "GliderCostLabel", "PowerMaskCostLabel", "RollerSkatesCostLabel", "MagnetCostLabel",
        "BikeCostLabel"}},
      {"PurchaseScreenManager",
       {"purchaseManager", "Power_Mask_cnt", "Bike_cnt", "Urn_cnt", "button_selected", "totalBalance", "balanceLabel",
        "descriptionLabel", "costLabel", "countLabel"}},
      {"MeManager", {"meManager", "currPlayer", "playerDiscription"}},
      {"MissionsManager",
       {"missionManager", "currMission", "subMissionCompleted", "MISSION_INFO", "SUB_MISSION_INFO",
        "SUB_MISSION_SKIP_COST", "balanceLabel", "missionDiscription", "sub_missionDiscription"}},
      // The constants and the objects the pages switch on and off.
      {"UpgradeManager",
       {"MAX_UPGRADE", "COST_GENERAL", "NONE", "GLIDER", "URN", "POWER_MASK", "ROLLER_SKATES", "DIAMOND", "MAGNET",
        "SUPER_BIKE", "GliderSelected", "PowerMaskSelected", "RollerSkatesSelected", "MagnetSelected", "BikeSelected",
        "Glider_BgSelected", "PowerMask_BgSelected", "RollerSkates_BgSelected", "Magnet_BgSelected", "Bike_BgSelected",
        "GliderFillBar", "PowerMaskFillBar", "RollerSkatesFillBar", "MagnetFillBar", "SuperBikeFillBar"}},
      {"PurchaseScreenManager",
       {"NONE", "FACE_MASK", "BIKE", "URN", "Cost_PowerMask", "Cost_Bike", "Cost_Urn", "Dis_Str_PowerMask",
        "Dis_Str_Bike", "Dis_Str_Urn", "powerMaskSelected", "bikeSelected", "urnSelected", "buyButton", "buyDeselect",
        "descriptionObject", "costObject", "countObject"}},
      {"MeManager",
       {"PLAYER_TOVAN", "PLAYER_LISEL", "Tovan", "Lisel", "TovanPlayer", "LiselPlayer", "selectButton",
        "playerDiscriptionObject"}},
      {"MissionsManager",
       {"MISSION_1", "MISSION_5", "SUB_MISSION_1", "SUB_MISSION_4", "straightLines", "skipButtonList",
        "skipButtonDiableList", "clippingPanel"}},
  };
  // The registry is read in this process and no simulator runs. It holds the fields under
  // "Class.field", the same names the trace option takes.
  const auto& fields = engine::Registry::fields();
  for (const auto& [cls, names] : expected)
    for (const auto& n : names) EXPECT_TRUE(fields.count(cls + "." + n)) << cls << "." << n << " is not traceable";
}

TEST(ShopChecks, FiveHundredCoinsBuyTheFirstGliderLevel) {
  TempProfile profile("checks-shop-upgrade");
  // Exactly the price of the first level, so the purchase has to succeed with nothing to spare and
  // leave 0.
  prepare(profile, {"Coins 500"});
  const auto t = simulate("shop_upgrade.txt", 7,
                          {"UIManagerScript.currentPage", "StoreManager.previousPage", "UpgradeManager.totalBalance",
                           "UpgradeManager.GliderUpgradeCnt", "UpgradeManager.GliderCostLabel",
                           "UpgradeManager.balanceLabel"},
                          profile);
  // Frame 4 is the purchase and stays on the upgrades page; frames 5 and 6 go back through the
  // store to the menu.
  EXPECT_EQ(column(t, "UIManagerScript.currentPage"),
            (std::vector<json>{kMenu, kStore, kUpgrades, kUpgrades, kStore, kMenu, kMenu}));
  EXPECT_EQ(t[4]["StoreManager.previousPage"], kMenu);  // kept across the visit to the upgrades
  EXPECT_EQ(t[2]["UpgradeManager.GliderCostLabel"], "500");
  // The number the page holds and the text it draws are both checked, since either could be
  // refreshed without the other. The price label moves from 500 to 1000 in the same frame as the
  // level.
  EXPECT_EQ(t[3]["UpgradeManager.totalBalance"], 0);
  EXPECT_EQ(t[3]["UpgradeManager.balanceLabel"], "0");
  EXPECT_EQ(t[3]["UpgradeManager.GliderUpgradeCnt"], 1);
  EXPECT_EQ(t[3]["UpgradeManager.GliderCostLabel"], "1000");
  // The stored profile is read after the simulator has ended, so this proves that the purchase was
  // written and not just shown.
  const json stored = dumpProfile(profile.path());
  EXPECT_EQ(stored["Coins"], 0);
  EXPECT_EQ(stored["GliderLevel"], 1);
}

TEST(ShopChecks, NineHundredNinetyNineCoinsBuyOneUrnAndNoMore) {
  TempProfile profile("checks-shop-items");
  prepare(profile, {"Coins 999"});
  const auto t = simulate("shop_items.txt", 9,
                          {"UIManagerScript.currentPage", "PurchaseScreenManager.button_selected",
                           "PurchaseScreenManager.totalBalance", "PurchaseScreenManager.Urn_cnt",
                           "PurchaseScreenManager.countLabel", "PurchaseScreenManager.costLabel",
                           "PurchaseScreenManager.buyButton", "PurchaseScreenManager.buyDeselect"},
                          profile);
  // The mask (1000) is out of reach, the urn (800) is not until it is bought.
  const std::vector<json> live{false, false, false, true, false, false, false, false, false};
  // The button is live in frame 4 alone, where the urn is selected with 999 coins. In frame 5 the
  // purchase has left 199, below the price of 800, and the button is off again.
  EXPECT_EQ(column(t, "PurchaseScreenManager.buyButton"), live);
  std::vector<json> greyed;
  // The greyed button is the exact opposite in every frame, also while another page is up, so one
  // of the two is on at all times.
  for (const json& on : live) greyed.push_back(!on.get<bool>());
  EXPECT_EQ(column(t, "PurchaseScreenManager.buyDeselect"), greyed);
  EXPECT_EQ(column(t, "UIManagerScript.currentPage"),
            (std::vector<json>{kMenu, kStore, kPurchase, kPurchase, kPurchase, kPurchase, kStore, kMenu, kMenu}));
  // Selection 2 is the urn, as the price of 800 here and the urn count of 1 two frames later
  // confirm.
  EXPECT_EQ(t[3]["PurchaseScreenManager.button_selected"], 2);
  EXPECT_EQ(t[3]["PurchaseScreenManager.costLabel"], "Cost:800 coins");
  EXPECT_EQ(t[4]["PurchaseScreenManager.totalBalance"], 199);
  EXPECT_EQ(t[4]["PurchaseScreenManager.countLabel"], "Count:1");
  EXPECT_EQ(t[5]["PurchaseScreenManager.totalBalance"], 199);  // the second press buys nothing
  EXPECT_EQ(t[5]["PurchaseScreenManager.Urn_cnt"], 1);
  const json stored = dumpProfile(profile.path());
  EXPECT_EQ(stored["Coins"], 199);
  EXPECT_EQ(stored["UrnCnt"], 1);
}

TEST(ShopChecks, SelectingLiselStoresHerAndReturnsToTheMenu) {
  TempProfile profile("checks-shop-character");
  prepare(profile, {});
  const auto t = simulate("shop_character.txt", 6,
                          {"UIManagerScript.currentPage", "MeManager.currPlayer", "MeManager.playerDiscription"},
                          profile);
  EXPECT_EQ(column(t, "UIManagerScript.currentPage"), (std::vector<json>{kMenu, kMe, kMe, kMenu, kMe, kMenu}));
  // The arrow in frame 3 already changes the character on view, while the empty description tells
  // that she is not the selected one yet. The select button in frame 4 stores her and closes the
  // page; frame 5 opens it again to see the text follow.
  EXPECT_EQ(column(t, "MeManager.currPlayer"), (std::vector<json>{0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(t[1]["MeManager.playerDiscription"], "Tovan is Selected");
  EXPECT_EQ(t[2]["MeManager.playerDiscription"], "");
  EXPECT_EQ(t[4]["MeManager.playerDiscription"], "Lisel is Selected");
  EXPECT_EQ(dumpProfile(profile.path())["Me"], 1);
}

TEST(ShopChecks, FourBuyOffsFinishPackOneAndShowPackTwo) {
  TempProfile profile("checks-shop-missions");
  // The four buy-offs of pack 1 cost 8000 together, so the balance must end at exactly 0.
  prepare(profile, {"Coins 8000"});
  const auto t = simulate("shop_missions.txt", 7,
                          {"UIManagerScript.currentPage", "MissionsPack.currMission", "MissionsManager.currMission",
                           "MissionsManager.subMissionCompleted", "MissionsManager.missionDiscription",
                           "MissionsManager.balanceLabel", "MissionsManager.clippingPanel",
                           "MissionsManager.straightLines", "MissionsManager.skipButtonList"},
                          profile);
  // The bar's window moves a quarter of its width per mission done, and starts over for pack 2.
  const float width = t[1]["MissionsManager.clippingPanel"][2].get<float>();
  // Missions done in frames 2 to 6. The window's offset runs from a full width to the left with
  // none done, through -0.75 after one, to -0.25 after three. The fourth purchase completes the
  // pack, and the offset is back at a full width.
  const std::vector<int> done{0, 1, 2, 3, 0};
  for (size_t f = 1; f <= done.size(); ++f)
    EXPECT_FLOAT_EQ(t[f]["MissionsManager.clippingPanel"][0].get<float>(), -0.25f * width * float(4 - done[f - 1]))
        << "frame " << f + 1;
  // After two buy-offs the first two missions are struck through and only the other two still
  // offer a skip button.
  EXPECT_EQ(t[3]["MissionsManager.straightLines"], json::parse("[true, true, false, false]"));
  EXPECT_EQ(t[3]["MissionsManager.skipButtonList"], json::parse("[false, false, true, true]"));
  EXPECT_EQ(column(t, "UIManagerScript.currentPage"),
            (std::vector<json>{kMenu, kMissions, kMissions, kMissions, kMissions, kMissions, kMenu}));
  // The count never shows 4: the purchase that finishes the pack sets it back to 0 and moves the
  // pack from 1 to 2 in the same frame.
  EXPECT_EQ(column(t, "MissionsManager.subMissionCompleted"), (std::vector<json>{0, 0, 1, 2, 3, 0, 0}));
  EXPECT_EQ(column(t, "MissionsPack.currMission"), (std::vector<json>{1, 1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(t[1]["MissionsManager.missionDiscription"], "Mission Pack 1\n(Increases Multiplier to 2X)");
  EXPECT_EQ(t[5]["MissionsManager.missionDiscription"], "Mission Pack 2\n(Increases Multiplier to 3X)");
  // The two classes number the packs differently. MissionsPack counts from 1 and MissionsManager
  // from 0, so pack 2 is 2 in one and 1 in the other.
  EXPECT_EQ(t[5]["MissionsManager.currMission"], 1);
  EXPECT_EQ(t[5]["MissionsManager.balanceLabel"], "0");
  const json stored = dumpProfile(profile.path());
  EXPECT_EQ(stored["Coins"], 0);
  // One flag per mission, pack after pack: the four of pack 1 are set and the others stay 0,
  // although the page's own count has started over.
  EXPECT_EQ(stored["Missions"], "1|1|1|1|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
}

}  // namespace
