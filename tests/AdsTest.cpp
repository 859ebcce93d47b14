// The ad bridge, the interstitial and rewarded-video ads, the remote ad configuration and the
// promotion page on a booted game with recording backends; the house-ad backend, analytics and
// the link opener against a loopback server or on their own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "engine/Input.h"
#include "engine/Time.h"
#include "platform/LocalServices.h"
#include "platform/Profile.h"
#include "platform/net/Analytics.h"
#include "platform/net/CurlHttp.h"
#include "platform/net/HouseAds.h"
#include "platform/net/PictureDecode.h"
#include "profile/SaveMeScreenManager.h"
#include "runner/PlayerController.h"
#include "screens/UIManagerScript.h"
#include "services/AdsUpdateURL.h"
#include "services/Admob_Manager.h"
#include "services/RecommendationEngine.h"
#include "services/javafunctioncall.h"
#include "support/GameFixture.h"

using namespace std::chrono_literals;
using velmora::Admob_Manager;
using velmora::AdsUpdateURL;
using velmora::javafunctioncall;
using velmora::RecommendationEngine;
using Pages = velmora::UIManagerScript;

namespace {

// The recording backend writes a plugin's creation as "new " plus its class name and a call as
// class name, dot, method and arguments in brackets. These two names therefore begin the entries
// that the tests look up in plugins.calls.
const std::string kDfp = "com.quenvo.googledfpplugin.PlexoDFPClass";
const std::string kFlurry = "com.quenvo.flurryplugin.PlexoFlurryClass";

// The fixture boots the whole game on recording backends: plugins, ads, http and links write down
// what the game asks of them, and the tests set answers or raise events by hand. Order counts in
// most checks, since they compare positions or whole lists of recorded calls.
class AdsGameTest : public testing_support::GameFixture {
 protected:
  // Boots with settings of the build changed first.
  void bootWith(std::vector<std::pair<std::string, std::string>> settings) {
    // The order matters: the settings are changed after install() and before the engine boots,
    // because the game sends its requests during boot. The tests count requests right after this
    // helper returns, with no frame in between.
    install();
    for (const auto& [k, v] : settings) {
      std::string err;
      ASSERT_TRUE(engine::Settings::set(k, v, err)) << err;
    }
    // The log is shared by the whole process, so it is emptied before the boot. What Log::contains
    // finds later was then written by this boot or after it.
    engine::Log::setSink(nullptr);
    engine::Log::clear();
    eng = std::make_unique<engine::Engine>(VELMORA_DATA_DIR, 1);
    engine::LoadErrors errors;
    ASSERT_TRUE(eng->boot(1, errors)) << errors.joined();
    engine::Input::setScreen(540, 960, 0);
  }
  // An absent text gives v.size(). Callers that go on to read the entries after the found one must
  // check the result first, as the ASSERT_LT lines do; has() rests on the same convention.
  size_t indexOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<size_t>(std::find(v.begin(), v.end(), s) - v.begin());
  }
  bool has(const std::vector<std::string>& v, const std::string& s) { return indexOf(v, s) < v.size(); }
  Admob_Manager& admob() { return *Admob_Manager::SharedInstance(); }
};

// The network is switched off before the boot, so five frames pass with neither the plugin nor its
// Java object made. One frame with the network back must be enough to make both.
TEST_F(AdsGameTest, AdManagerComesInTheFirstFrameWithNetworkAndAsksForABanner) {
  network.value = false;
  boot();
  step(5);
  EXPECT_FALSE(has(plugins.calls, "new " + kDfp));
  EXPECT_FALSE(javafunctioncall::dFPJavaObject);
  network.value = true;
  step();
  // The entries right after the creation are checked by position: initAd has to come first and
  // loadBannerAd directly after it. If the creation is missing, the assertion ends the test before
  // made + 1 is read.
  const size_t made = indexOf(plugins.calls, "new " + kDfp);
  ASSERT_LT(made, plugins.calls.size());
  EXPECT_EQ(plugins.calls[made + 1], kDfp + ".initAd(AdBridge, " + javafunctioncall::interstitialAdUnitId + ", " +
                                         javafunctioncall::standardBannerAdUnitId + ")");
  EXPECT_EQ(plugins.calls[made + 2], kDfp + ".loadBannerAd()");
  // Three more frames with the network up must not make a second manager, so the creation is
  // counted over the whole recording.
  step(3);
  EXPECT_EQ(std::count(plugins.calls.begin(), plugins.calls.end(), "new " + kDfp), 1);
}

// The boot itself logs START_EVENT, which is the first event and so brings the plugin into being:
// new, init, logEvent in that order. The event sent by hand afterwards adds its logEvent, and the
// count of creations stays at one.
TEST_F(AdsGameTest, FirstEventMakesTheAnalyticsPluginAndLaterOnesOnlyLog) {
  boot();
  const size_t made = indexOf(plugins.calls, "new " + kFlurry);
  ASSERT_LT(made, plugins.calls.size());
  EXPECT_EQ(plugins.calls[made + 1], kFlurry + ".init()");  // the key is empty in the data
  EXPECT_EQ(plugins.calls[made + 2], kFlurry + ".logEvent(START_EVENT)");
  javafunctioncall::Set_Flurry_Event("BIKE_USE");
  EXPECT_EQ(plugins.calls.back(), kFlurry + ".logEvent(BIKE_USE)");
  EXPECT_EQ(std::count(plugins.calls.begin(), plugins.calls.end(), "new " + kFlurry), 1);
  EXPECT_EQ(javafunctioncall::AD_MAPPING.at(8), 1);
  EXPECT_EQ(javafunctioncall::AD_MAPPING.at(4), -1);
}

TEST_F(AdsGameTest, CallbacksArriveAsMessagesToTheBridgeObject) {
  boot();
  struct Case {
    std::string method, arg, lastCall;
  };
  // The argument is compared with its case: "INTERSTITIAL" shows the interstitial, while
  // "interstitial" is taken like any other text and shows the banner.
  const Case cases[] = {{"onReceiveAd", "INTERSTITIAL", kDfp + ".showInterstitial()"},
                        {"onReceiveAd", "BANNER", kDfp + ".showBannerAd()"},
                        {"onReceiveAd", "interstitial", kDfp + ".showBannerAd()"}};
  for (const Case& c : cases) {
    // A message is queued by send and reaches the bridge object in a frame, so a step has to come
    // before the recorded call is looked at.
    plugins.send("AdBridge", c.method, c.arg);
    step();
    EXPECT_EQ(plugins.calls.back(), c.lastCall) << c.arg;
  }
  plugins.send("AdBridge", "onAdFailedToLoad", "no fill");
  step();
  EXPECT_EQ(javafunctioncall::errorString, "no fill");
}

TEST_F(AdsGameTest, LoadByNetworkValueAsksByAdClassOnly) {
  boot();
  struct Case {
    int cls, type;
    std::vector<std::string> calls;
  };
  // For class 0 the type makes no difference: 2 and 6 both load an interstitial. Class 1 hands the
  // type on to the banner. Class 2 reacts here to 7 and 4 but not to 5, and class 3 asks for
  // nothing, so the last two rows expect an empty list.
  const Case cases[] = {{0, 2, {kDfp + ".loadInterstitial()"}},
                        {0, 6, {kDfp + ".loadInterstitial()"}},
                        {1, 5, {kDfp + ".showBannerAd(5)"}},
                        {2, 7, {"activity.setAdType(2, 7)", "activity.displayAd()"}},
                        {2, 4, {"activity.setAdType(2, 4)", "activity.displayAd()"}},
                        {2, 5, {}},
                        {3, 0, {}}};
  for (const Case& c : cases) {
    // Clearing before each case lets the whole list be compared, so that a call too many fails the
    // case just as a missing one does.
    plugins.calls.clear();
    javafunctioncall::LoadAdAcordingToNetworkValue(c.cls, c.type);
    EXPECT_EQ(plugins.calls, c.calls) << c.cls << " " << c.type;
  }
}

TEST_F(AdsGameTest, SetUpRequestsFourInterstitialsAndTheVideoThenReplacesStartgame) {
  boot();
  // Four placements are created and loaded in turn, then the video, and then startgame a second
  // time. No "show startgame" stands between, although the log has "show called": the first
  // startgame ad had not loaded when it was asked for, so it was replaced by a fresh request.
  const std::vector<std::string> expected = {
      "initialize velmora-desktop", "create interstitial", "load interstitial", "create startgame",
      "load startgame",             "create exitgame",     "load exitgame",     "create mainmenu",
      "load mainmenu",              "video load run_over", "create startgame",  "load startgame"};
  EXPECT_EQ(ads.calls, expected);
  EXPECT_TRUE(engine::Log::contains("show called"));
}

TEST_F(AdsGameTest, PlacementsShowOnceThenReloadAndOtherTextFallsToTheGenericOne) {
  boot();
  // The recording ads stay unloaded until a test says otherwise. Both flags are set here so that
  // the named placement and the generic one can each be shown once.
  ads.latest("mainmenu")->loaded = true;
  ads.latest("interstitial")->loaded = true;
  ads.calls.clear();
  // The first call shows the loaded ad and uses it up. The second finds nothing loaded and creates
  // and loads a new one instead of showing. The third differs in case from the placement's name,
  // so it falls to the generic interstitial, which is loaded and shown.
  admob().Show_InterstitialAds("mainmenu");
  admob().Show_InterstitialAds("mainmenu");
  admob().Show_InterstitialAds("MainMenu");
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"show mainmenu", "create mainmenu", "load mainmenu",
                                                 "show interstitial"}));
  // Closing any interstitial reloads the generic one.
  ads.calls.clear();
  admob().interstitial_mainmenu->events.closed();
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"create interstitial", "load interstitial"}));
}

TEST_F(AdsGameTest, TheResultsMenuButtonAsksForTheMainmenuInterstitial) {
  boot();
  // The booted game stands on the main menu. It is moved out and the results page in, so that the
  // button clicked below belongs to the page on the screen.
  Pages::twinPositionToOutOFScreen(Pages::uiManagerScript->mainMaenuTemplate);
  Pages::twinPositionToCenterOFScreen(Pages::uiManagerScript->resultScreenTemplate);
  ads.latest("mainmenu")->loaded = true;
  ads.calls.clear();
  ASSERT_TRUE(click("ResultMenuButton"));
  // One entry and no reload: showing a loaded placement does not ask for its successor. That
  // request comes when the placement is next wanted, or, for the generic ad, when an interstitial
  // closes.
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"show mainmenu"}));
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
}

TEST_F(AdsGameTest, VideoButtonRevivesOnlyThroughTheRewardAndSendsUrnUseFirst) {
  boot();
  // The save-me page is brought up directly, without a run and a crash before it. The assertion
  // makes sure the page change was registered, since the later checks tell a revival by the page
  // leaving PAGE_SAVE_ME.
  Pages::twinPositionToOutOFScreen(Pages::uiManagerScript->mainMaenuTemplate);
  Pages::twinPositionToCenterOFScreen(Pages::uiManagerScript->saveMeScreenTemplate);
  ASSERT_EQ(Pages::currentPage, Pages::PAGE_SAVE_ME);

  // Not loaded yet: the load asked for at start is under way, the button greyed with that
  // reason; the handler itself starts another load and the page stays.
  step();
  EXPECT_FALSE(click("SaveMeVideoButton"));
  EXPECT_EQ(eng->scene().find("SaveMeVideoButton")->get<engine::UIButton>()->caption, "LOADING A VIDEO...");
  ads.calls.clear();
  // The handler is called directly because a click on the greyed button is refused, as the line
  // above has shown.
  velmora::SaveMeScreenManager::saveMeScreenManager->saveMeByVideoButtonClicked();
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"video load run_over"}));
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_SAVE_ME);

  // The loaded flag alone does not free the button. The page brings the button's state up to date
  // in a frame, so a step is needed before the click.
  ads.video.loaded = true;
  step();
  ASSERT_TRUE(click("SaveMeVideoButton"));
  EXPECT_EQ(ads.calls.back(), "video show");
  ads.calls.clear();
  ads.video.events.closed();  // closed without the reward: nothing revives
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_SAVE_ME);
  EXPECT_FALSE(velmora::PlayerController::revive);
  // A closed video is asked for again, so that the next save-me has one to show.
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"video load run_over"}));

  // With the recording emptied here, front() is the first call that the reward causes. That is how
  // the test proves URN_USE is sent ahead of anything else the revival logs.
  plugins.calls.clear();
  ads.video.events.rewarded("coins", 1);
  EXPECT_EQ(plugins.calls.front(), kFlurry + ".logEvent(URN_USE)");
  EXPECT_TRUE(velmora::PlayerController::revive);
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_HUD);
  EXPECT_TRUE(engine::Log::contains("HandleRewardBasedVideoRewarded event received for 1 coins"));
  ads.calls.clear();
  ads.video.events.closed();  // a paid video closes after its reward: the next one is asked for too
  EXPECT_EQ(ads.calls, (std::vector<std::string>{"video load run_over"}));
}

// ---- remote ad configuration ----------------------------------------------------------------

TEST_F(AdsGameTest, EachPlacementAsksWithItsEidAndStoresADecimalAnswer) {
  // The base is handed to the setting with a slash at its end, while the expected addresses have a
  // single slash before "ads": the game must not double it.
  const std::string base = "http://cfg.test";
  // Six placements get six kinds of answer: a number with blanks around it, a zero, a page of
  // HTML, a failed connection, a number under status 500, and a number too large for an int. Just
  // the first two may change the profile.
  http.answer(base + "/ads/getAdv.php?g_id=5&e_id=11&p_id=4", {200, " 42\n", "", 0});
  http.answer(base + "/ads/getAdv.php?g_id=5&e_id=8&p_id=4", {200, "0", "", 0});
  http.answer(base + "/ads/getAdv.php?g_id=5&e_id=9&p_id=4", {200, "<html>busy</html>", "", 0});
  http.fail(base + "/ads/getAdv.php?g_id=5&e_id=10&p_id=4", "Couldn't connect");
  http.answer(base + "/ads/getAdv.php?g_id=5&e_id=12&p_id=4", {500, "-7", "", 0});
  http.answer(base + "/ads/getAdv.php?g_id=5&e_id=13&p_id=4", {200, "99999999999", "", 0});
  bootWith({{"ad_config_server", base + "/"}});
  // What the seeding passes of the start wrote stays where an answer is no number.
  const int lifeLost = profile.getInt("AD_VALUE_LIFE_LOST"), inGame = profile.getInt("AD_VALUE_IN_GAME");
  const int other = profile.getInt("AD_VALUE_OTHER_MENU"), flurry = profile.getInt("AD_VALUE_FLURRY_FULLSCREEN");
  int gets = 0;
  // The comparison gives 0 or 1, so the sum counts the configuration requests among everything
  // else the boot asked for. All six are out before the first frame is stepped.
  for (const auto& c : http.calls()) gets += c.url.find("/ads/getAdv.php") != std::string::npos;
  EXPECT_EQ(gets, 6);
  // The answers are taken in by the frames, not by the boot, so the stored values are read after
  // the steps.
  step(2);
  EXPECT_EQ(profile.getInt("AD_VALUE_STORE_MENU"), 42);
  EXPECT_TRUE(engine::Log::contains("AD_VALUE_STORE_MENU  42\n"));
  // An answer of 0 is stored; the next seeding pass puts the placement's default in its place.
  EXPECT_EQ(profile.getInt("AD_VALUE_PAUSE_MAIN_MENU"), 0);
  Pages::seedAdNetworkValues();
  EXPECT_EQ(profile.getInt("AD_VALUE_PAUSE_MAIN_MENU"), 7);
  EXPECT_EQ(profile.getInt("AD_VALUE_LIFE_LOST"), lifeLost);  // garbage: nothing stored
  EXPECT_EQ(profile.getInt("AD_VALUE_IN_GAME"), inGame);      // failed: nothing stored
  EXPECT_TRUE(engine::Log::contains("Couldn't connect"));
  EXPECT_EQ(profile.getInt("AD_VALUE_OTHER_MENU"), other);    // an error answer is a failure
  EXPECT_EQ(profile.getInt("AD_VALUE_FLURRY_FULLSCREEN"), flurry);  // beyond 32 bits
}

TEST(AdsUpdateURLParse, TakesOneDecimalIntegerWithSpaceAndSign) {
  struct Case {
    std::string body;
    bool ok;
    int value;
  };
  // The range is that of a 32-bit int: 2147483647 is taken and 2147483648 refused. The lowest
  // value is written as a subtraction because 2147483648 does not fit an int before the minus sign
  // is applied. Blanks around the number are allowed, while a blank inside, a lone sign, a
  // fraction or a hex prefix is refused.
  const Case cases[] = {{"7", true, 7},         {" \t-3\r\n", true, -3}, {"+10", true, 10},
                        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
                        {"2147483648", false, 0}, {"", false, 0},       {"1 2", false, 0},
                        {"0x10", false, 0},     {"-", false, 0},         {"1.5", false, 0}};
  for (const Case& c : cases) {
    int v = 0;
    EXPECT_EQ(AdsUpdateURL::parseValue(c.body, v), c.ok) << c.body;
    // The value is compared for accepted texts alone, so the test makes no promise about what a
    // refused text leaves in v.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.body;
    }
  }
}

// ---- promotion page -------------------------------------------------------------------------

std::string tinyPng(int w, int h);

TEST_F(AdsGameTest, SixFieldsDownloadThePictureWithTheSuffixAndGoOpensTheFifth) {
  const std::string base = "http://promo.test";
  const std::string url = base +
                          "/zunpromo/getpromo/getPromotion.php??w=320&model=Android+SDK+built+for+x86&p=newandroid"
                          "&appname=com.quenvo.velmora&lastad=182&appversion=4.0&pv=17&eid=headless-device-0001&h=480";
  // The reply is one line of six fields parted by "~": the third is the picture's address and the
  // fifth the link that the go button opens.
  http.answer(url, {200, " x ~ y ~http://cdn.test/a.png.icon.png~z~https://store.test/app ~ w ", "", 0});
  // The suffix goes in before each ".png", not just the last one: a.png.icon.png is fetched as
  // a_p.png.icon_p.png. An answer under any other address would leave the page without a picture.
  http.answer("http://cdn.test/a_p.png.icon_p.png", {200, tinyPng(4, 4), "", 0});
  bootWith({{"promo_server", base}});
  ASSERT_EQ(http.calls().back().url, url);
  // The frames have two answers to take in, one after the other: the reply with the fields, and
  // then the picture whose address came out of that reply.
  step(3);
  RecommendationEngine& reco = *RecommendationEngine::recoEngine;
  // The fields are trimmed, except that the last keeps the blank in front of it: " w " becomes "
  // w".
  EXPECT_EQ(reco.ResponseData, (std::vector<std::string>{"x", "y", "http://cdn.test/a.png.icon.png", "z",
                                                         "https://store.test/app", " w"}));
  EXPECT_EQ(reco.new_iconURL, "http://cdn.test/a_p.png.icon_p.png");
  EXPECT_TRUE(reco.readyToView);
  ASSERT_TRUE(reco.myScreenImage);
  EXPECT_EQ(reco.myScreenImage->width, 4);
  // The first main menu of the level comes after no results page: the page stays away.
  EXPECT_FALSE(reco.viewByUser);
  // The handler works from the fifth field, ResponseData[4], and opens the link even while the
  // page is not in view.
  reco.goButtonClicked();
  EXPECT_EQ(links.opened, (std::vector<std::string>{"https://store.test/app"}));
}

TEST_F(AdsGameTest, FiveFieldsOrAPictureThatIsNoneShowNothing) {
  const std::string base = "http://promo.test";
  // Five fields are one too few, so the reply is dropped before its picture is asked for. The loop
  // below proves this by finding no request marked as an image.
  http.answerPrefix(base + "/zunpromo/", {200, "a~b~http://cdn.test/i.png~d~e", "", 0});
  bootWith({{"promo_server", base}});
  step(3);
  EXPECT_FALSE(RecommendationEngine::recoEngine->readyToView);
  for (const auto& c : http.calls()) EXPECT_FALSE(c.image) << c.url;

  http.answerPrefix(base + "/zunpromo/", {200, "a~b~http://cdn.test/i.png~d~e~f", "", 0});
  // The reply is complete this time and the picture request succeeds with status 200. It is the
  // content that is refused, so the check covers the decoding and not the download.
  http.answer("http://cdn.test/i_p.png", {200, "<html>not a picture</html>", "", 0});
  RecommendationEngine::recoEngine->fetchAd();
  step(3);
  EXPECT_FALSE(RecommendationEngine::recoEngine->readyToView);
  EXPECT_TRUE(engine::Log::contains("promotion picture refused: not a PNG or JPEG picture"));
}

TEST(FilterString, SplitsAtTheSeparatorAndTrims) {
  using R = RecommendationEngine;
  // The number of fields is one more than the number of separators, empty ones included: "~~"
  // gives three. An empty text still gives one empty field, so a caller that counts fields sees 1
  // and not 0.
  EXPECT_EQ(R::filterString(" a ~ b~c ", '~'), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(R::filterString("", '~'), (std::vector<std::string>{""}));
  EXPECT_EQ(R::filterString("~~", '~'), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(R::filterString("a~ ", '~'), (std::vector<std::string>{"a", ""}));
}

// ---- house ads against a loopback server ---------------------------------------------------------

std::string tinyPng(int w, int h) {
  // PNG pixel data starts each row with a filter byte, 0 for none, followed here by three bytes a
  // pixel. A 3 x 2 picture makes 2 * (1 + 9) = 20 bytes before compression.
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) raw += std::string("\xC8\x32\x28", 3);
  }
  // compressBound gives the largest size the result can have. compress then writes the true size
  // back into n, and the string must be cut to it, or unused bytes would end up in the IDAT chunk.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string z(n, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  z.resize(n);
  // PNG stores its numbers with the highest byte first, so the bytes are picked out by shifting
  // and do not depend on the machine's own order.
  auto be = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  // A chunk is length, type, data and checksum. The length counts the data alone, while the
  // checksum covers type and data together, which is why the two are joined first.
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string td = type + data;
    return be(static_cast<uint32_t>(data.size())) + td +
           be(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), static_cast<uInt>(td.size()))));
  };
  // The literal's length is given because it contains zero bytes, at which a plain conversion to a
  // string would stop. Width and height come first in this chunk, so in the finished file they lie
  // at bytes 16 to 23.
  std::string ihdr = be(static_cast<uint32_t>(w)) + be(static_cast<uint32_t>(h)) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

TEST(PictureDecode, TakesPngAndRefusesWhatIsNoPictureOrTooLarge) {
  std::string err;
  const std::string ok = tinyPng(3, 2);
  auto pic = platform::decodePicture(std::vector<uint8_t>(ok.begin(), ok.end()), err);
  ASSERT_TRUE(pic) << err;
  EXPECT_EQ(pic->width, 3);
  // The decoder returns four bytes a pixel although the file holds three: 3 * 2 * 4 = 24.
  EXPECT_EQ(pic->rgba.size(), 3u * 2 * 4);
  // A header claiming 100000 x 100000 pixels is refused before any decoding.
  std::string huge = tinyPng(1, 1);
  // Bytes 16 to 23 are the width and height, after 8 bytes of signature, 4 of chunk length and 4
  // of chunk type. The pixels stay those of a 1 x 1 picture, so the test costs no memory for the
  // size it claims.
  huge.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
  for (const std::string& bad : {std::string("GIF89a....."), std::string("\x89PNG\r\n\x1a\n", 8), huge}) {
    err.clear();
    EXPECT_FALSE(platform::decodePicture(std::vector<uint8_t>(bad.begin(), bad.end()), err));
    EXPECT_FALSE(err.empty());
  }
}

// The header decides, before any pixel is decoded, against what the picture is drawn at.
TEST(PictureDecode, EachUseHasAPixelBudgetCheckedFromTheHeader) {
  struct Case {
    int w, h;
    platform::PictureBudget budget;
    bool withinBudget;
  };
  // Each side has its own limit, 1280 x 320 for a banner and 2048 x 2048 for the screen, and the
  // edge itself is allowed. 2049 x 1 is a tiny picture by area and is refused all the same,
  // because one side is over.
  const Case cases[] = {
      {1280, 320, platform::kBannerPicture, true},   {1281, 50, platform::kBannerPicture, false},
      {320, 321, platform::kBannerPicture, false},   {2048, 2048, platform::kScreenPicture, true},
      {2049, 1, platform::kScreenPicture, false},    {1, 2049, platform::kScreenPicture, false},
      {4096, 4096, platform::kScreenPicture, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " " + c.budget.use);
    std::string png = tinyPng(1, 1);
    auto be = [](int v) {
      return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                         static_cast<char>(v)};
    };
    png.replace(16, 8, be(c.w) + be(c.h));  // the header claims it; the pixels are one
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    const std::string refusal = "picture of " + std::to_string(c.w) + " x " + std::to_string(c.h) + " pixels refused";
    std::string err;
    EXPECT_FALSE(platform::decodePicture(bytes, err, c.budget));  // within the budget it fails decoding instead
    // rfind with position 0 asks whether the text begins with the refusal. It must do so exactly
    // when the size is over the budget; a picture within it fails too, but with a decoding error.
    EXPECT_EQ(err.rfind(refusal, 0) == 0, !c.withinBudget) << err;
    // Off the frame loop, a refusal by the header is known at once, with nothing queued.
    auto job = platform::decodeLater(bytes, c.budget, false);
    if (!c.withinBudget) {
      EXPECT_TRUE(job->done());
      EXPECT_EQ(job->error.rfind(refusal, 0), 0u) << job->error;
    }
  }
  // A good picture comes back from the worker whole.
  const std::string ok = tinyPng(8, 4);
  auto job = platform::decodeLater(std::vector<uint8_t>(ok.begin(), ok.end()), platform::kBannerPicture, false);
  // The wait ends as soon as the job is done and gives up after 5000 rounds of at least a
  // millisecond. The two assertions then tell a worker that did not finish from one that finished
  // with an error.
  for (int i = 0; i < 5000 && !job->done(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(job->done());
  ASSERT_TRUE(job->picture) << job->error;
  EXPECT_EQ(job->picture->width, 8);
  EXPECT_EQ(job->picture->rgba.size(), 8u * 4 * 4);
}

// The ads run here over real HTTP against a server on the loopback address, listening on its own
// thread. A test picks the server's behaviour through answer_ before it loads an ad, and moves the
// client on by calling frame(), since answers and events are handed over in the polls.
class HouseAdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
    server_.set_keep_alive_max_count(1);  // no connection outlives its request: a quick stop
    server_.Get("/ads/house.php", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The handler runs on a thread of the server, so the list of queries is filled under the
        // mutex. The lock is confined to this small block because the "slow" branch takes the same
        // mutex again further down.
        std::lock_guard lock(mutex_);
        queries_.push_back(req.get_param_value("format") + " " + req.get_param_value("unit"));
      }
      const std::string f = req.get_param_value("format");
      if (answer_ == "nofill") {
        res.status = 204;
      } else if (answer_ == "huge") {
        // The body is well-formed JSON of more than 20000 bytes, so size is the one thing wrong
        // with it and the load must fail as "too large".
        res.set_content("{\"id\":\"" + std::string(20000, 'h') + "\"}", "application/json");
      } else if (answer_ == "slow") {
        // The request is held until TearDown sets release_, or for ten seconds at most. The wait
        // gives the mutex up while it sleeps, so TearDown can take it.
        std::unique_lock wait(mutex_);
        released_.wait_for(wait, 10s, [this] { return release_; });
        res.status = 204;
      } else if (answer_ == "garbage") {
        res.set_content("{not json", "application/json");
      } else if (answer_ == "wide") {
        res.set_content(std::string(R"({"id":"w","image":"/ads/creatives/wide.png","link":"https://x.test/"})"),
                        "application/json");
      } else if (answer_ == "notpicture") {
        res.set_content(R"({"id":"n","image":"/ads/creatives/page.html","link":"https://x.test/"})", "application/json");
      } else {
        // The format is worked into the id and the link, so a test can tell which request an ad
        // came from: a banner gets the id c-banner. The rewarded format alone carries a length,
        // two seconds.
        res.set_content(std::string(R"({"id":"c-)") + f + R"(","image":"/ads/creatives/a.png","link":"https://x.test/)" + f +
                            (f == "rewarded" ? R"(","seconds":2})" : R"("})"),
                        "application/json");
      }
    });
    server_.Get("/ads/creatives/a.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(tinyPng(8, 4), "image/png");
    });
    server_.Get("/ads/creatives/wide.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(tinyPng(1300, 40), "image/png");
    });
    server_.Get("/ads/creatives/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html></html>", "text/html");
    });
    // The system picks a free port, so the tests do not depend on a fixed one. Binding before the
    // thread starts makes the port known here, and the address can go into the setting.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The server needs a moment to begin listening. The loop waits for it in steps of 5 ms, up to
    // about a second, so that the first request of a test is not made too early.
    for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(engine::Settings::set("ad_server", "http://127.0.0.1:" + std::to_string(port_), err)) << err;
    http_.setSettled(true);
  }
  void TearDown() override {
    {
      // The order of the shutdown matters: a handler still held in the "slow" branch is released
      // first, then the server is stopped, then its thread joined. Without the release, stopping
      // could wait out the ten seconds.
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
    // Settings are shared by the whole process. Without the reset, the address of this finished
    // server would stay set for the tests that follow.
    engine::Settings::resetStatics();
  }
  // One frame as the game would run it: HTTP first, so that an answer which has come in is there
  // when the ads take their turn in the same frame.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      http_.poll();
      ads_.poll();
    }
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> queries_;
  std::string answer_;
  std::condition_variable released_;
  bool release_ = false;
  platform::CurlHttp http_;
  platform::XdgLinkOpener links_{false};
  // It holds pointers to http_ and links_, so it is declared after them: members are destroyed in
  // reverse order, and the ads go before what they use.
  platform::HouseAds ads_{&http_, &links_};
};

TEST_F(HouseAdsTest, InterstitialLoadsOnALaterFrameShowsFullScreenAndClosesOnBack) {
  auto ad = ads_.createInterstitial("mainmenu");
  std::vector<std::string> events;
  ad->events.loaded = [&] { events.push_back("loaded"); };
  ad->events.opened = [&] { events.push_back("opened"); };
  ad->events.closed = [&] { events.push_back("closed"); };
  ad->events.leftApplication = [&] { events.push_back("left"); };
  ad->load();
  // An ad takes two requests, its description and then its picture, before it counts as loaded, so
  // several frames have to pass.
  frame(3);
  ASSERT_TRUE(ad->isLoaded());
  EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
  EXPECT_EQ(queries_, (std::vector<std::string>{"interstitial mainmenu"}));
  ad->show();
  EXPECT_EQ(ads_.showing(), platform::HouseAds::Showing::Interstitial);
  EXPECT_TRUE(engine::Overlay::covers);
  // Showing an ad uses it up: it is no longer loaded even while it is still on the screen, and
  // another show needs another load.
  EXPECT_FALSE(ad->isLoaded());
  std::string why;
  EXPECT_FALSE(engine::UI::clickByName(engine::Scene(), "PlayButton", why));  // the game is covered
  EXPECT_TRUE(engine::UI::clickByName(ads_.overlay(), "AdPicture", why));
  EXPECT_EQ(links_.opened, (std::vector<std::string>{"https://x.test/interstitial"}));
  engine::Input::pressBack();
  frame();
  EXPECT_FALSE(engine::Input::backKeyUp());  // the key that closed the ad is not the game's
  // The next frame of input begins here, with the back key's press behind it. The ad is gone by
  // the end of the frame that follows, and "closed" is the last of the four events.
  engine::Input::beginFrame();
  frame();
  EXPECT_EQ(ads_.showing(), platform::HouseAds::Showing::None);
  EXPECT_FALSE(engine::Overlay::covers);
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "opened", "left", "closed"}));
}

TEST_F(HouseAdsTest, VideoPaysOnlyWhenWatchedToTheEnd) {
  auto& video = ads_.rewardedVideo();
  std::vector<std::string> events;
  video.events.rewarded = [&](const std::string&, double) { events.push_back("rewarded"); };
  video.events.closed = [&] { events.push_back("closed"); };
  // Closed early in each way a player can: the X, the back key (Escape), or from the game.
  const std::function<void()> closings[] = {
      [&] {
        std::string why;
        EXPECT_TRUE(engine::UI::clickByName(ads_.overlay(), "AdCloseButton", why)) << why;
      },
      [&] { engine::Input::pressBack(); },
      [&] { ads_.closeFullScreen(); },
  };
  for (const auto& close : closings) {
    // The same video object serves all three rounds, so each starts with an empty list and a fresh
    // load. A round that left something behind would show up in the next.
    events.clear();
    video.load("run_over");
    frame(3);
    ASSERT_TRUE(video.isLoaded());
    video.show();
    frame(60);  // one of two seconds
    EXPECT_EQ(ads_.showing(), platform::HouseAds::Showing::Video);
    EXPECT_NEAR(ads_.videoSecondsLeft(), 1.0, 0.02);
    close();
    frame();
    // The input moves on to a new frame, so that the back press of this round is not still there
    // when the next round shows its video.
    engine::Input::beginFrame();
    // The whole video lasts 120 frames, two seconds of 60. Running 130 more after the early close
    // would bring out a reward that still hung on the clock.
    frame(130);  // well past the video's end
    EXPECT_EQ(ads_.showing(), platform::HouseAds::Showing::None);
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
  }

  events.clear();
  video.load("run_over");
  frame(3);
  video.show();
  // 125 frames are a little more than the 120 the video lasts. It closes by itself, and the reward
  // has to be told before the closing.
  frame(125);
  EXPECT_EQ(ads_.showing(), platform::HouseAds::Showing::None);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded", "closed"}));
}

TEST_F(HouseAdsTest, NoFillGarbageAndNoPictureAreFailedLoads) {
  struct Case {
    std::string answer, messagePart;
  };
  const Case cases[] = {{"nofill", "no fill"},
                        {"garbage", "not a JSON object"},
                        {"huge", "too large"},
                        {"notpicture", "not a PNG or JPEG"}};
  for (const Case& c : cases) {
    answer_ = c.answer;
    auto ad = ads_.createInterstitial("u");
    std::string failed;
    ad->events.failedToLoad = [&](const std::string& m) { failed = m; };
    ad->load();
    // Four frames are enough for the longest case: "notpicture" gets a good description first and
    // fails at its second request, the picture.
    frame(4);
    EXPECT_FALSE(ad->isLoaded()) << c.answer;
    EXPECT_NE(failed.find(c.messagePart), std::string::npos) << c.answer << ": " << failed;
  }
}

// A server that takes its time holds up nothing: the frames go on and the ad is just not there.
TEST_F(HouseAdsTest, ASlowServerDoesNotHoldTheFrames) {
  // The fixture turns settled on so that answers come within a fixed few frames. Here it is turned
  // off, as in a player's game, where a frame must not wait for the network.
  http_.setSettled(false);
  answer_ = "slow";
  auto ad = ads_.createInterstitial("u");
  bool failed = false;
  ad->events.failedToLoad = [&](const std::string&) { failed = true; };
  ad->load();
  const auto start = std::chrono::steady_clock::now();
  frame(30);
  // The server holds its answer for up to ten seconds, so a frame that waited for it would go well
  // past the two allowed here. The ad is then neither loaded nor failed, since its request is
  // still open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(ad->isLoaded());
  EXPECT_FALSE(failed);
}

// A picture wider than a banner is ever drawn is refused as a banner and taken full-screen; in a
// player's game (not settled) it is decoded beside the frames, which go on meanwhile.
TEST_F(HouseAdsTest, PicturesAreHeldToTheirUseAndDecodedBesideTheFrames) {
  answer_ = "wide";
  for (bool settled : {true, false}) {
    SCOPED_TRACE(settled);
    http_.setSettled(settled);
    auto manager = ads_.makeAdManager();
    // The banner and the interstitial are asked for side by side and get the same 1300 x 40
    // picture, so a difference in outcome can come from their budgets alone.
    manager->call("initAd", {"AdBridge", "inter", "ban"});
    manager->call("loadBannerAd", {});
    auto ad = ads_.createInterstitial("u");
    std::string failed;
    ad->events.failedToLoad = [&](const std::string& m) { failed = m; };
    ad->load();
    std::string banner;
    int frames = 0;
    // The loop runs until both outcomes are known: the interstitial loaded and a message about the
    // banner received. The cap of 2000 frames ends it if one of them stays away.
    for (; frames < 2000 && (!ad->isLoaded() || banner.empty()); ++frames) {
      frame();
      for (const auto& m : ads_.takeMessages())
        if (m.method == "onAdFailedToLoad" || m.arg == "BANNER") banner = m.method + ": " + m.arg;
      if (!settled) std::this_thread::sleep_for(1ms);
    }
    if (settled) {
      EXPECT_LE(frames, 5);  // settled: in the frames the requests take, no more
    }
    EXPECT_TRUE(ad->isLoaded()) << failed;
    // The width decides: 1300 is over 1280, although 40 is far below the 320 allowed for the
    // height.
    EXPECT_EQ(banner, "onAdFailedToLoad: ad picture: picture of 1300 x 40 pixels refused (a banner is at most 1280 x 320)");
  }
}

TEST_F(HouseAdsTest, AdManagerBannerArrivesByMessageAndShowsAtTheBottom) {
  auto manager = ads_.makeAdManager();
  manager->call("initAd", {"AdBridge", "inter", "ban"});
  manager->call("loadBannerAd", {});
  frame(3);
  auto msgs = ads_.takeMessages();
  // Loading a banner does not display it. Its arrival is told by a message to the object named in
  // initAd, and it becomes visible with showBannerAd, which the game calls in answer to that
  // message.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].object, "AdBridge");
  EXPECT_EQ(msgs[0].method, "onReceiveAd");
  EXPECT_EQ(msgs[0].arg, "BANNER");
  EXPECT_FALSE(ads_.bannerVisible());
  manager->call("showBannerAd", {"5"});
  EXPECT_TRUE(ads_.bannerVisible());
  EXPECT_EQ(platform::HouseAds::bannerId, "c-banner");
  manager->call("destroyBannerAd", {});
  EXPECT_FALSE(ads_.bannerVisible());
}

TEST(HouseAdsOffline, WithoutAnAdServerEveryLoadFailsAtOnce) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  platform::FakeHttp http;
  platform::HouseAds ads(&http, nullptr);
  engine::Log::clear();
  auto ad = ads.createInterstitial("u");
  std::string failed;
  ad->events.failedToLoad = [&](const std::string& m) { failed = m; };
  ad->load();
  // Two polls are needed: the failure is raised in the first and told to the listener in the
  // second. Even a load that cannot start therefore reports after load() has returned, not from
  // inside it.
  ads.poll();
  ads.poll();
  EXPECT_EQ(failed, "no ad server set (setting ad_server)");
  EXPECT_TRUE(http.calls().empty());
  EXPECT_TRUE(engine::Log::contains("ads: no ad server set (setting ad_server); every ad load fails"));
  engine::Settings::resetStatics();
}

TEST(HouseAdsActivity, AlertBoxAndUpdateCheckShowNotices) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  ASSERT_TRUE(engine::Settings::set("ad_server", "http://ads.test", err)) << err;
  platform::FakeHttp http;
  http.answer("http://ads.test/ads/version.php?current=1.0.0",
              {200, R"({"latest": "1.10.0", "force": true, "message": "Get\nthe new one"})", "", 0});
  platform::HouseAds ads(&http, nullptr);
  // The type is set by one call and acted on by the next, the same pair the game sends for ad
  // class 2. Type 4 puts up a notice at once, while type 7 asks the server for the latest version
  // and needs the polls below.
  ads.activity("setAdType", {"2", "4"});
  ads.activity("displayAd", {});
  EXPECT_EQ(ads.noticeText(), "Thanks for playing Velmora!");
  ads.activity("setAdType", {"2", "7"});
  ads.activity("displayAd", {});
  http.poll();
  ads.poll();
  EXPECT_EQ(ads.noticeText(), "Update required: Get the new one");  // one line, whatever was sent
  // An argument too many makes the call fail with false; it is not quietly ignored.
  EXPECT_FALSE(ads.activity("displayAd", {"extra"}));

  // Versions are compared part by part as numbers: 9 is less than 10, where a comparison as text
  // would say the opposite. Parts left out count as 0, so 1.0 equals 1.0.0.
  EXPECT_LT(platform::compareVersions("1.9", "1.10"), 0);
  EXPECT_EQ(platform::compareVersions("1.0", "1.0.0"), 0);
  EXPECT_GT(platform::compareVersions("2", "1.99.99"), 0);
  engine::Settings::resetStatics();
}

// ---- analytics and links ----------------------------------------------------------------------

static std::string readWhole(const std::string& path) {
  // The file is copied byte for byte, line ends included, because the callers count them. A file
  // that cannot be opened gives an empty string.
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Analytics, BatchesCarryTheKeyOnlyInTheirHeader) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  ASSERT_TRUE(engine::Settings::set("analytics_server", "http://stats.test", err)) << err;
  platform::FakeHttp http;
  http.answer("http://stats.test/analytics/batch.php", {200, "OK", "", 0});
  const std::string file = ::testing::TempDir() + "/velmora-analytics-test.jsonl";
  // A file left over from an earlier run would put its own first line in front and spoil the check
  // further down.
  std::remove(file.c_str());
  // The clock is handed in and stands still, so the time in each line is known and whole lines can
  // be compared.
  platform::Analytics a(&http, file, [] { return 1700000000.0; });
  engine::Log::clear();
  a.call("init", {"K3YSECRET"});
  a.call("logEvent", {"START_EVENT"});
  a.call("logEvent", {"URN_USE"});
  EXPECT_TRUE(http.calls().empty());  // not yet a batch
  // Two events do not fill a batch, so nothing has gone out yet. Ending the session sends what is
  // waiting, whatever its size.
  a.call("endSession", {});
  ASSERT_EQ(http.calls().size(), 1u);
  const auto& post = http.calls()[0];
  const std::string line1 = R"({"event":"START_EVENT","session":")" + a.session() + R"(","time":1700000000})";
  EXPECT_EQ(post.body.substr(0, post.body.find('\n')), line1);
  // Each event is one line closed by a line end, so counting the line ends counts the events.
  EXPECT_EQ(std::count(post.body.begin(), post.body.end(), '\n'), 2);
  // The id is the session and a running number, starting at 1. Headers are compared in order, and
  // later tests rely on the id being the last of them.
  EXPECT_EQ(post.headers, (std::vector<std::string>{"Content-Type: application/x-ndjson", "X-Analytics-Key: K3YSECRET",
                                                    "X-Batch-Id: " + a.session() + "-1"}));
  EXPECT_EQ(post.url.find("K3Y"), std::string::npos);
  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, line1);
  for (const auto& l : engine::Log::lines()) EXPECT_EQ(l.find("K3Y"), std::string::npos) << l;
  std::remove(file.c_str());
  engine::Settings::resetStatics();
}

// A batch that was not answered is sent again as it was and under its id, so that a server that
// had stored it keeps it once; events logged meanwhile make the next batch, under a new id.
TEST(Analytics, ABatchNotAnsweredGoesAgainAsItWasUnderItsId) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  ASSERT_TRUE(engine::Settings::set("analytics_server", "http://stats.test", err)) << err;
  platform::FakeHttp http;
  const std::string url = "http://stats.test/analytics/batch.php";
  http.answer(url, {0, "", "Operation timed out", 0});
  platform::Analytics a(&http, "", [] { return 1700000000.0; });
  a.call("init", {"K"});
  // One full exchange: ending the session sends the oldest waiting batch, the HTTP poll brings the
  // answer in, and the poll of the analytics acts on it.
  auto sendAndHear = [&] {
    a.call("endSession", {});
    http.poll();
    a.poll(0);
  };
  a.call("logEvent", {"START_EVENT"});
  a.call("logEvent", {"URN_USE"});
  // Four exchanges follow. The first times out and the second gets a 503, so the batch of two
  // events goes a third time and is taken. The fourth then carries BIKE_USE, which was logged
  // after the first batch was made up.
  sendAndHear();
  a.call("logEvent", {"BIKE_USE"});  // while the first batch is not yet through
  http.answer(url, {503, "the batch could not be stored; try again", "", 0});
  sendAndHear();
  http.answer(url, {200, "OK", "", 0});
  sendAndHear();
  sendAndHear();
  const auto& calls = http.calls();
  ASSERT_EQ(calls.size(), 4u);
  const std::string first = "X-Batch-Id: " + a.session() + "-1", second = "X-Batch-Id: " + a.session() + "-2";
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(calls[i].body, calls[0].body) << i;
    EXPECT_EQ(calls[i].headers.back(), first) << i;
  }
  EXPECT_EQ(std::count(calls[0].body.begin(), calls[0].body.end(), '\n'), 2);
  EXPECT_NE(calls[3].body.find("BIKE_USE"), std::string::npos);
  EXPECT_EQ(std::count(calls[3].body.begin(), calls[3].body.end(), '\n'), 1);
  EXPECT_EQ(calls[3].headers.back(), second);
  EXPECT_EQ(a.waiting(), 0u);
  engine::Settings::resetStatics();
}

// A batch is sent only once the server has answered 200: a refusal keeps it for the next try.
// A batch the server read and refused as it is (400, 413) is let go: sent again it would be
// refused again and hold back every later event.
TEST(Analytics, ABatchRefusedForGoodIsLetGoAndLaterEventsGoOn) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  ASSERT_TRUE(engine::Settings::set("analytics_server", "http://stats.test", err)) << err;
  const std::string url = "http://stats.test/analytics/batch.php";
  for (long refusal : {400L, 413L}) {
    SCOPED_TRACE(refusal);
    // Both the HTTP double and the analytics are made anew for each status, so the call counts
    // below start from zero.
    platform::FakeHttp http;
    http.answer(url, {refusal, "line 1: \"time\" must be within a day of the server's clock", "", 0});
    platform::Analytics a(&http, "", [] { return 1700000000.0; });
    a.call("init", {"K"});
    a.call("logEvent", {"A"});
    a.call("endSession", {});
    http.poll();
    a.poll(0);
    EXPECT_EQ(a.waiting(), 0u);
    http.answer(url, {200, "OK", "", 0});
    a.call("logEvent", {"B"});
    a.call("endSession", {});
    ASSERT_EQ(http.calls().size(), 2u);
    // The second request must hold B and not A: the refused batch was dropped, not joined to the
    // later event.
    EXPECT_EQ(http.calls()[1].body.find("\"A\""), std::string::npos);
    EXPECT_NE(http.calls()[1].body.find("\"B\""), std::string::npos);
    EXPECT_NE(http.calls()[1].headers.back(), http.calls()[0].headers.back());  // a new batch, a new id
  }
  engine::Settings::resetStatics();
}

TEST(Analytics, ARefusedBatchIsKeptAndSentAgain) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  ASSERT_TRUE(engine::Settings::set("analytics_server", "http://stats.test", err)) << err;
  const std::string url = "http://stats.test/analytics/batch.php";
  // The 0 stands for no answer at all and is set up through fail() below. With 403 and 503 it
  // makes three outcomes after which the events have to stay.
  for (long refusal : {403L, 503L, 0L}) {
    SCOPED_TRACE(refusal);
    platform::FakeHttp http;
    if (refusal) http.answer(url, {refusal, "no", "", 0});
    else http.fail(url, "Couldn't connect to server");
    platform::Analytics a(&http, "", [] { return 1700000000.0; });
    a.call("init", {"K"});
    a.call("logEvent", {"A"});
    a.call("logEvent", {"B"});
    a.call("endSession", {});
    http.poll();
    a.poll(0);
    // The count is of events, not batches: A and B wait together in a single batch and give 2.
    EXPECT_EQ(a.waiting(), 2u);
    http.answer(url, {200, "OK", "", 0});
    a.call("logEvent", {"C"});
    a.call("endSession", {});
    // The refused batch goes again as it was (under its id); C follows in a batch of its own.
    ASSERT_EQ(http.calls().size(), 2u);
    EXPECT_EQ(http.calls()[1].body, http.calls()[0].body);
    EXPECT_EQ(std::count(http.calls()[1].body.begin(), http.calls()[1].body.end(), '\n'), 2);
    http.poll();
    a.poll(0);
    // A and B are through and C is left. A session end sends one batch at a time, the oldest
    // first, so C needs the further one below.
    EXPECT_EQ(a.waiting(), 1u);
    a.call("endSession", {});
    http.poll();
    a.poll(0);
    ASSERT_EQ(http.calls().size(), 3u);
    EXPECT_NE(http.calls()[2].body.find("\"C\""), std::string::npos);
    EXPECT_EQ(a.waiting(), 0u);
  }
  engine::Settings::resetStatics();
}

// At exit the waiting events are sent; what the server does not take waits in a file and goes,
// once, at the next start.
TEST(Analytics, EventsNotSentAtExitGoAtTheNextStartOnce) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  ASSERT_TRUE(engine::Settings::set("analytics_server", "http://stats.test", err)) << err;
  const std::string url = "http://stats.test/analytics/batch.php";
  const std::string file = ::testing::TempDir() + "/velmora-analytics-exit.jsonl";
  const std::string unsent = platform::Analytics::unsentFile(file);
  std::remove(file.c_str());
  std::remove(unsent.c_str());
  // This stands for one run of the game from start to exit: init, the events, and finish with the
  // longest time it may wait for answers. The file is shared between runs, which is how unsent
  // events pass from one to the next.
  auto session = [&](platform::FakeHttp& http, std::vector<std::string> events, double wait) {
    platform::Analytics a(&http, file, [] { return 1700000000.0; });
    a.call("init", {"K"});
    for (const auto& e : events) a.call("logEvent", {e});
    a.finish(wait);
  };
  {  // sent at exit: nothing is left over
    platform::FakeHttp http;
    http.answer(url, {200, "OK", "", 0});
    session(http, {"A"}, 5);
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_FALSE(std::ifstream(unsent).good());
  }
  std::string unanswered, unansweredId, kept;
  {  // refused at exit, then a server that never answers within the wait
    platform::FakeHttp http;
    http.answer(url, {503, "busy", "", 0});
    session(http, {"B", "C"}, 5);
    http.answer(url, {200, "OK", "", 1000000});
    session(http, {"D"}, 0.05);
    // Two requests in all: the first run's batch, and the same events again when the second run
    // starts. D was not sent, because the batch ahead of it was still without an answer.
    ASSERT_EQ(http.calls().size(), 2u);
    // The second start sent the first one's events first; that batch got no answer.
    unanswered = http.calls()[1].body;
    unansweredId = http.calls()[1].headers.back();
    EXPECT_EQ(std::count(unanswered.begin(), unanswered.end(), '\n'), 2);
    kept = readWhole(unsent);
    // It leads the file under its id, then the event that never left.
    const std::string id = unansweredId.substr(std::string("X-Batch-Id: ").size());
    // A batch that was sent but not answered is kept with a line of its own in front, giving its
    // id and how many lines belong to it. The next start can then send the same lines under the
    // same id.
    EXPECT_EQ(kept.substr(0, kept.find('\n') + 1), R"({"batch":")" + id + R"(","lines":2})" "\n");
    EXPECT_EQ(kept.substr(kept.find('\n') + 1, unanswered.size()), unanswered);
    // Four lines: the batch's header, its two events B and C, and D, which follows without a
    // header because it has not been part of a sent batch.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 4) << kept;
  }
  {  // the next start sends them once, the unanswered batch under its own id (the server may
     // have stored it); the one after has nothing to send
    platform::FakeHttp http;
    http.answer(url, {200, "OK", "", 0});
    platform::Analytics a(&http, file, [] { return 1700000000.0; });
    a.call("init", {"K"});
    // init alone sends the kept batch; no new event or session end is needed for it.
    ASSERT_EQ(http.calls().size(), 1u);
    EXPECT_EQ(http.calls()[0].body, unanswered);
    EXPECT_EQ(http.calls()[0].headers.back(), unansweredId);
    http.poll();
    a.poll(0);
    a.call("endSession", {});
    ASSERT_EQ(http.calls().size(), 2u);
    EXPECT_NE(http.calls()[1].body.find("\"D\""), std::string::npos);
    EXPECT_NE(http.calls()[1].headers.back(), unansweredId);
    http.poll();
    a.poll(0);
    // Once both batches are taken, the file of unsent events is gone. A further start finds
    // nothing there, so the count stays at two requests.
    EXPECT_FALSE(std::ifstream(unsent).good());
    platform::Analytics b(&http, file, [] { return 1700000000.0; });
    b.call("init", {"K"});
    b.finish(1);
    EXPECT_EQ(http.calls().size(), 2u);
  }
  std::remove(file.c_str());
  std::remove(unsent.c_str());
  engine::Settings::resetStatics();
}

// Every event name gives the line a JSON writer would: plain names are written directly, the
// rest (quotes, control characters, non-ASCII, broken UTF-8) go through the writer.
TEST(Analytics, EventLinesAreJsonWhateverTheName) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  const std::string file = ::testing::TempDir() + "/velmora-analytics-names.jsonl";
  std::remove(file.c_str());
  const std::vector<std::string> names = {"START_EVENT", "", "say \"hi\"", "back\\slash", "line\nbreak",
                                          "tab\there", "caf\xc3\xa9", "bad\xff\xfe", "~ !{}"};
  {
    // With no HTTP given, the lines go to the file alone. They are read back while the object
    // still lives, so each line must reach the file as its event is logged.
    platform::Analytics a(nullptr, file, [] { return 1700000123.0; });
    for (const std::string& n : names) a.call("logEvent", {n});
    std::ifstream in(file);
    for (const std::string& n : names) {
      // The JSON library keeps an object's keys sorted, so the expected line has event, session
      // and time in that order, however they are set here.
      nlohmann::json j;
      j["time"] = 1700000123LL;
      j["event"] = n;
      j["session"] = a.session();
      std::string line;
      ASSERT_TRUE(std::getline(in, line)) << n;
      // The replace handler puts the Unicode replacement character where the UTF-8 is broken; the
      // default handler would throw on the name with the bad bytes.
      EXPECT_EQ(line, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << n;
    }
  }
  std::remove(file.c_str());
  engine::Settings::resetStatics();
}

TEST(XdgLinkOpener, OpensOnlySaneWebAddresses) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The scheme is taken in either case, but it has to be a web one, stand at the very start and
  // have something after it. A blank or line break inside the address, or a length over the limit,
  // refuses it.
  const Case cases[] = {{"https://store.test/app?id=1", true},
                        {"HTTP://store.test/", true},
                        {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},
                        {"https://", false},
                        {"https://a.test/ b", false},
                        {"https://a.test/\n--help", false},
                        {"-https://a.test/", false},
                        {"https://a.test/" + std::string(3000, 'x'), false},
                        {"", false}};
  for (const Case& c : cases) {
    // A new opener for each case keeps the list of opened links at no more than one entry, and the
    // cleared log makes its last line the one about this address.
    platform::XdgLinkOpener links(false);
    engine::Log::clear();
    links.open(c.url);
    EXPECT_EQ(links.opened.size(), c.opened ? 1u : 0u) << c.url;
    if (!c.opened) {
      EXPECT_TRUE(engine::Log::lines().back().rfind("link refused", 0) == 0) << c.url;
    }
  }
}

TEST(ProfileDeviceId, MadeOnceAndKeptWithTheProfile) {
  platform::MemoryProfileStore store;
  // The first object makes the id and leaves it in the store, then goes away. The second finds it
  // there, so the id belongs to the profile and not to the object; an empty store gets a different
  // one.
  std::string first = platform::ProfileDeviceId(&store).id();
  EXPECT_TRUE(platform::ProfileDeviceId::wellFormed(first)) << first;
  EXPECT_EQ(platform::ProfileDeviceId(&store).id(), first);
  platform::MemoryProfileStore other;
  EXPECT_NE(platform::ProfileDeviceId(&other).id(), first);
}

}  // namespace

// An interstitial the game lets go of is handed out again for the next request: what was asked
// of it before must never reach its new holder, nor the old one once it has let go.
TEST(HouseAdsOffline, AnInterstitialHandedOutAgainHearsOnlyItsOwnRequests) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  platform::FakeHttp http;
  platform::HouseAds ads(&http, nullptr);
  std::vector<std::string> heard;
  // The name is captured by value in each listener. An event that reached the wrong holder would
  // therefore show in the list under the name of the one who had registered it.
  auto listen = [&heard](platform::InterstitialAd& ad, std::string who) {
    ad.events.failedToLoad = [&heard, who](const std::string& m) { heard.push_back(who + ": " + m); };
    ad.events.loaded = [&heard, who] { heard.push_back(who + ": loaded"); };
  };
  auto first = ads.createInterstitial("first");
  // The bare pointer is kept for comparing addresses: it shows below that the object handed out
  // later is the same one.
  const platform::InterstitialAd* kept = first.get();
  listen(*first, "first");
  first->load();
  ads.poll();  // the failure is raised, to be told in the next poll
  first.reset();
  ads.poll();
  EXPECT_TRUE(heard.empty());  // let go of: its late failure is not told

  // Let go of and asked for again in the same frame, with a failure on its way.
  auto again = ads.createInterstitial("again");
  ASSERT_EQ(again.get(), kept);  // the object let go of is the one handed out again
  listen(*again, "again");
  again->load();
  ads.poll();
  again.reset();
  auto second = ads.createInterstitial("second");
  ASSERT_EQ(second.get(), kept);
  listen(*second, "second");
  ads.poll();
  ads.poll();
  EXPECT_TRUE(heard.empty());

  second->load();
  ads.poll();
  ads.poll();
  EXPECT_EQ(heard, (std::vector<std::string>{"second: no ad server set (setting ad_server)"}));
  engine::Settings::resetStatics();
}
