// The save-me page (timer bar, urn, the end of the window) and the results page (lines, total
// with the pack multiplier, best score, banking, refresh), on the real game level; and a
// scripted session of the velmora program from the menu through a crash to the results and
// back to the menu.
#include <gtest/gtest.h>

#include <string>

#include "engine/Audio.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "engine/UIFocus.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "profile/ResultScreenManager.h"
#include "profile/SaveMeScreenManager.h"
#include "runner/PlayerController.h"
#include "services/DailyRun.h"
#include "screens/UIManagerScript.h"
#include "support/RunFixture.h"
#include "support/Simulate.h"
#include "track/GameScript.h"

using velmora::GameScript;
using velmora::MissionsPack;
using velmora::ResultScreenManager;
using velmora::SaveMeScreenManager;
using P = velmora::PlayerController;
using UI = velmora::UIManagerScript;

namespace {

class ResultsTest : public testing_support::RunFixture {
 protected:
  SaveMeScreenManager& saveMe() { return *SaveMeScreenManager::saveMeScreenManager; }
  ResultScreenManager& results() { return *ResultScreenManager::resultScreenManager; }
  // Analytics events go through the ad bridge, which records them in the log for now.
  bool eventSent(const std::string& name) {
    for (const std::string& c : plugins.calls)
      if (c.find(".logEvent(" + name + ")") != std::string::npos) return true;
    return false;
  }
  // As the death sequence does it: in-run pages down, then the save-me page up.
  void showSaveMe() {
    UI::currentPage = UI::PAGE_HUD;
    P::callScoreScreen();
    ASSERT_EQ(UI::currentPage, UI::PAGE_SAVE_ME);
  }
  void setRun(int running, int coins, int diamonds, int goons, int distance = 0) {
    GameScript::currentRunningScore = running;
    GameScript::currentCoinsCollected = coins;
    GameScript::currentDiamondsCollected = diamonds;
    GameScript::currentEnemiesHit = goons;
    GameScript::currentDistanceTravelled = distance;
  }
};

TEST_F(ResultsTest, BothPagesAreInThePageTableAndOffAtStart) {
  EXPECT_EQ(UI::pageTable.at("saveMeScreenTemplate"), UI::PAGE_SAVE_ME);
  EXPECT_EQ(UI::pageTable.at("resultScreenTemplate"), UI::PAGE_RESULT);
  EXPECT_FALSE(on("saveMeScreenTemplate"));
  EXPECT_FALSE(on("resultScreenTemplate"));
  // Set up before either page is first shown.
  ASSERT_NE(SaveMeScreenManager::saveMeScreenManager, nullptr);
  ASSERT_NE(ResultScreenManager::resultScreenManager, nullptr);
  EXPECT_NE(results().Score_Total_Label, nullptr);
}

TEST_F(ResultsTest, TimerBarRunsDownOverTheWindowThenTheResultsComeUp) {
  const float window = saveMe().lastForSeconds;
  ASSERT_GT(window, 0);
  showSaveMe();
  engine::UIPanel* panel = saveMe().clippingPanel;
  ASSERT_NE(panel, nullptr);
  const engine::Vec2 size = panel->clipSize;
  const float centreY = panel->clipCenter.y;
  EXPECT_TRUE(SaveMeScreenManager::startTimerFlag);

  const int frames = static_cast<int>(window * 60 + 0.5);
  for (int f : {frames / 4, frames / 2, frames - 1}) {
    step(f - static_cast<int>(saveMe().msElapsed * 60 + 0.5));
    ASSERT_EQ(UI::currentPage, UI::PAGE_SAVE_ME) << f;
    EXPECT_NEAR(saveMe().msElapsed, f / 60.0, 1e-3);
    EXPECT_NEAR(panel->clipCenter.x, -(f / 60.0) * 194.7 / window, 1e-2) << f;
    EXPECT_EQ(panel->clipCenter.y, centreY);
    EXPECT_EQ(panel->clipSize, size);
  }
  EXPECT_FALSE(eventSent("TOVAN_DIE"));
  step();
  EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
  EXPECT_FALSE(SaveMeScreenManager::startTimerFlag);
  EXPECT_FALSE(on("saveMeScreenTemplate"));
  EXPECT_TRUE(on("resultScreenTemplate"));
  EXPECT_TRUE(eventSent("TOVAN_DIE"));
  EXPECT_FALSE(eventSent("LISEL_DIE"));
  // A revive that comes after the window ran out (a late video reward) finds the run over.
  saveMe().continueGame();
  EXPECT_FALSE(P::revive);
  EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
}

TEST_F(ResultsTest, EndOfTheWindowNamesTheRunnerAndAsksForTheMissionsJudgement) {
  for (int me : {0, 1, 7}) {
    SCOPED_TRACE(me);
    engine::Log::clear();
    plugins.calls.clear();
    profile.setInt("Me", me);
    showSaveMe();
    MissionsPack::chkMissions = false;
    saveMe().triggerFunction();
    EXPECT_TRUE(MissionsPack::chkMissions);
    EXPECT_EQ(eventSent("LISEL_DIE"), me != 0);
    EXPECT_EQ(eventSent("TOVAN_DIE"), me == 0);
    EXPECT_EQ(UI::currentPage, UI::PAGE_RESULT);
    EXPECT_EQ(UI::previousPage, UI::PAGE_SAVE_ME);
    step();
    EXPECT_FALSE(MissionsPack::chkMissions);  // served by the mission packs
  }
}

TEST_F(ResultsTest, TheJudgementSeesTheMultipliedTotal) {
  // Pack 3's score mission wants a run total of 400000: 3 x 140000 passes, 1 x 140000 would not.
  MissionsPack::currMission = 3;
  MissionsPack::currMissionIndex = 2;
  setRun(0, 0, 14, 0);
  showSaveMe();
  ASSERT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_RESULT; }, 600));
  EXPECT_EQ(MissionsPack::mission3_Score, 420000);
  step(2);
  EXPECT_EQ(MissionsPack::missions[2][MissionsPack::SCORE_400000_1R], 1);
}

TEST_F(ResultsTest, UrnButtonWithoutAnUrnChangesNothing) {
  profile.setInt("UrnCnt", 0);
  showSaveMe();
  step(30);
  // Greyed: its press handling is off, so a tap goes nowhere.
  EXPECT_FALSE(click("SaveMeUrnButton"));
  EXPECT_FALSE(obj("SaveMeUrnButton")->get<engine::UIButton>()->isEnabled);
  EXPECT_EQ(text("SaveMeUrnCount"), "0");
  velmora::SaveMeScreenManager::saveMeScreenManager->saveMeButtonClicked();  // and the handler itself does nothing
  EXPECT_EQ(profile.getInt("UrnCnt"), 0);
  EXPECT_FALSE(P::revive);
  EXPECT_FALSE(eventSent("URN_USE"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_SAVE_ME);
  EXPECT_TRUE(stepUntil([] { return UI::currentPage == UI::PAGE_RESULT; }, 600)) << "the bar kept running";
}

// Where the first focus key lands and what is greyed, for each way the page can be met: the
// urn when one is owned, else a ready video, and giving up only when nothing else can go on.
TEST_F(ResultsTest, TheFirstFocusIsTheBestWayOnAndWhatCannotWorkSaysWhy) {
  struct Case {
    int urns;
    bool videoReady;
    const char* focus;
    const char* urnCaption;
    const char* videoCaption;
  };
  const Case cases[] = {
      {2, true, "SaveMeUrnButton", "USE AN URN", "WATCH A VIDEO"},
      {1, false, "SaveMeUrnButton", "USE AN URN", "LOADING A VIDEO..."},
      {0, true, "SaveMeVideoButton", "NO URN OWNED", "WATCH A VIDEO"},
      {0, false, "SaveMeSkipButton", "NO URN OWNED", "LOADING A VIDEO..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.urns) + " urns, video " + (c.videoReady ? "ready" : "loading"));
    ads.video.loaded = c.videoReady;
    profile.setInt("UrnCnt", c.urns);
    showSaveMe();
    step(2);
    engine::UIFocus::hide();
    ASSERT_TRUE(engine::UIFocus::key(eng->scene(), engine::NavKey::Down));
    EXPECT_EQ(engine::UIFocus::focusedName(), c.focus);
    const auto& urn = *obj("SaveMeUrnButton")->get<engine::UIButton>();
    const auto& video = *obj("SaveMeVideoButton")->get<engine::UIButton>();
    EXPECT_EQ(urn.caption, c.urnCaption);
    EXPECT_EQ(urn.isEnabled, c.urns > 0);
    EXPECT_EQ(video.caption, c.videoCaption);
    EXPECT_EQ(video.isEnabled, c.videoReady);
    EXPECT_EQ(obj("SaveMeSkipButton")->get<engine::UIButton>()->caption, "END THE RUN");
    UI::twinPositionToOutOFScreen(UI::uiManagerScript->saveMeScreenTemplate);
  }
}

TEST_F(ResultsTest, AFailedVideoLoadGreysTheButtonWithItsReason) {
  profile.setInt("UrnCnt", 0);
  showSaveMe();
  ads.video.events.failedToLoad("no ad server set (setting ad_server)");
  step(2);
  const auto& video = *obj("SaveMeVideoButton")->get<engine::UIButton>();
  EXPECT_FALSE(video.isEnabled);
  EXPECT_EQ(video.caption, "NO VIDEO: NO AD SERVER");
  EXPECT_FALSE(click("SaveMeVideoButton"));
  // Once one loads, the button comes alive within the window.
  ads.video.loaded = true;
  ads.video.events.loaded();
  step();
  EXPECT_TRUE(video.isEnabled);
  EXPECT_EQ(video.caption, "WATCH A VIDEO");
}

// A press meant for the save-me page that lands a moment late, on the results page that took
// its place, presses nothing there: no save-me button lies over a results button.
TEST_F(ResultsTest, NoSaveMeButtonLiesWhereTheResultsPageHasAButton) {
  for (const auto& [w, h] : {std::pair{540.f, 960.f}, {1280.f, 720.f}, {720.f, 1280.f}}) {
    for (const char* mine : {"SaveMeUrnButton", "SaveMeVideoButton", "SaveMeSkipButton"}) {
      const engine::ScreenRect a = obj(mine)->get<engine::UIButton>()->screenRect(w, h);
      for (const char* next : {"ResultMenuButton", "ResultStoreButton", "ResultSubmitButton",
                               "ResultPlayAgainButton", "ResultLeaderboardButton"}) {
        const engine::ScreenRect b = obj(next)->get<engine::UIButton>()->screenRect(w, h);
        EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
            << mine << " over " << next << " at " << w << "x" << h;
      }
    }
  }
}

TEST_F(ResultsTest, AnUrnRevivesAndTheSameRunGoesOn) {
  startRun();
  step(120);
  GameScript::currentCoinsCollected = 7;
  const int distance = GameScript::currentDistanceTravelled, score = GameScript::currentRunningScore;
  ASSERT_GT(distance, 0);
  crashIntoSaveMe(2);
  EXPECT_EQ(text("SaveMeUrnCount"), "2");
  step(30);
  ASSERT_TRUE(click("SaveMeUrnButton"));
  EXPECT_EQ(profile.getInt("UrnCnt"), 1);
  EXPECT_TRUE(eventSent("URN_USE"));
  EXPECT_EQ(UI::currentPage, UI::PAGE_HUD);
  EXPECT_EQ(UI::previousPage, UI::PAGE_GUI_BUTTONS);
  EXPECT_FALSE(on("saveMeScreenTemplate"));
  EXPECT_TRUE(on("hudTemplate"));
  EXPECT_TRUE(on("guiButtonsTemplate"));
  EXPECT_TRUE(P::revive);
  ASSERT_NE(velmora::CameraScript::audioSource, nullptr);
  EXPECT_FLOAT_EQ(velmora::CameraScript::audioSource->volume, 0.5f);

  step(60);
  EXPECT_FALSE(P::revive);
  EXPECT_EQ(P::state, velmora::CharacterState::Run);
  EXPECT_FALSE(P::playerDied);
  EXPECT_EQ(GameScript::currentCoinsCollected, 7);
  EXPECT_GE(GameScript::currentDistanceTravelled, distance);
  EXPECT_GE(GameScript::currentRunningScore, score);
  // The window stopped with the page: no results, nothing banked.
  step(6 * 60);
  EXPECT_NE(UI::currentPage, UI::PAGE_RESULT);
  EXPECT_EQ(profile.getInt("LifeLostCnt"), 0);
}

TEST_F(ResultsTest, AnUrnReviveCountsTowardTheUrnMission) {
  startRun();
  step(60);
  MissionsPack::currMission = 3;  // the pack whose mission counts revives
  MissionsPack::mission3_Urn = 0;
  crashIntoSaveMe(1);
  EXPECT_EQ(MissionsPack::mission3_Urn, 0);  // a crash alone is no revive
  ASSERT_TRUE(click("SaveMeUrnButton"));
  ASSERT_TRUE(stepUntil([] { return !P::revive && P::state == velmora::CharacterState::Run; }, 120));
  EXPECT_EQ(MissionsPack::mission3_Urn, 1);
}

TEST_F(ResultsTest, TotalIsTheBaseScoreTimesTheCurrentPack) {
  struct Case {
    int pack, running, coins, diamonds, goons, total;
  };
  const Case cases[] = {
      {3, 500, 20, 1, 2, 38100},
      {1, 1200, 50, 1, 3, 14700},
      {5, 1200, 50, 1, 3, 73500},
      {2, 0, 0, 0, 0, 0},
      // 32-bit arithmetic wraps: 5 x 2147483647 leaves 2147483643.
      {5, 2147483647, 0, 0, 0, 2147483643},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    MissionsPack::currMission = c.pack;
    setRun(c.running, c.coins, c.diamonds, c.goons, 345);
    results().updateResultScreen();
    EXPECT_EQ(MissionsPack::mission3_Score, c.total);
    EXPECT_EQ(text("ResultTotalValue"), std::to_string(c.total));
    EXPECT_EQ(text("ResultDistanceValue"), "345 m");
    EXPECT_EQ(text("ResultCoinsValue"), std::to_string(c.coins));
    EXPECT_EQ(text("ResultDiamondsValue"), std::to_string(c.diamonds));
    EXPECT_EQ(text("ResultGoonsValue"), std::to_string(c.goons));
  }
}

// The daily page shows the day's best beside the day's board, which ranks base scores; a
// mission pack's multiplier must not make the player's best look higher than any board row.
TEST_F(ResultsTest, ADailyRunsBestIsItsBaseScoreNotTheMultipliedTotal) {
  velmora::DailyRun::begin("2027-01-02");
  velmora::DailyRun::runStarted();
  MissionsPack::currMission = 3;
  setRun(500, 20, 1, 2);
  results().updateResultScreen();
  EXPECT_EQ(text("ResultTotalValue"), "38100");
  EXPECT_EQ(velmora::DailyRun::best, ResultScreenManager::runBaseScore());
  EXPECT_EQ(velmora::DailyRun::bestOfDay("2027-01-02"), ResultScreenManager::runBaseScore());
  EXPECT_LT(velmora::DailyRun::best, 38100);
  velmora::DailyRun::begin("");
}

TEST_F(ResultsTest, OnlyABetterTotalIsANewBestScore) {
  struct Case {
    int best;
    bool beaten;
  };
  // The run totals 38100 on pack 3.
  for (const Case c : {Case{38100, false}, Case{38099, true}, Case{50000, false}}) {
    SCOPED_TRACE(c.best);
    TearDown();
    boot();
    profile.setInt("HighScore", c.best);
    GameScript::highestRunningScore = c.best;
    MissionsPack::currMission = 3;
    setRun(500, 20, 1, 2);
    showSaveMe();
    saveMe().triggerFunction();
    EXPECT_EQ(results().popupFlag, c.beaten);
    EXPECT_EQ(on("HighScorePopUp"), c.beaten);
    EXPECT_EQ(profile.getInt("HighScore"), c.beaten ? 38100 : c.best);
    EXPECT_EQ(GameScript::highestRunningScore, c.beaten ? 38100 : c.best);
    if (c.beaten) {
      EXPECT_EQ(text("HighScorePopUpText"), "HighScore !!");
      auto* tween = obj("HighScorePopUp")->get<engine::TweenPosition>();
      EXPECT_TRUE(tween->enabled);
      step(60);
      EXPECT_TRUE(tween->finished());
      EXPECT_EQ(obj("HighScorePopUp")->localPosition(), tween->to);
    }
  }
}

// The pop-up slides in from the right: on a portrait screen, where its start lies off the
// screen, it is drawn at the screen's edge until the slide reaches it; on a landscape screen it
// slides all the way as placed. Its label moves with it, and a page moved away takes both along.
TEST_F(ResultsTest, TheHighScorePopUpSlidesInInsideTheScreen) {
  GameScript::highestRunningScore = 0;
  setRun(900, 25, 0, 0);
  showSaveMe();
  saveMe().triggerFunction();
  ASSERT_TRUE(on("HighScorePopUp"));
  const engine::UISprite& popUp = *obj("HighScorePopUp")->get<engine::UISprite>();
  const engine::UILabel& label = *obj("HighScorePopUpText")->get<engine::UILabel>();
  auto* tween = obj("HighScorePopUp")->get<engine::TweenPosition>();
  struct Size {
    float w, h;
    bool portrait;
  };
  const Size sizes[] = {{540, 960, true}, {720, 1280, true}, {1280, 720, false}};
  bool clamped = false;
  while (!tween->finished()) {
    const float x = static_cast<float>(obj("HighScorePopUp")->localPosition().x);
    for (const Size& z : sizes) {
      SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + " at " + std::to_string(x));
      const engine::ScreenRect r = popUp.screenRect(z.w, z.h), t = label.screenRect(z.w, z.h);
      const float s = engine::UIWidget::uiScale(z.w, z.h), placed = z.w / 2 + (x - popUp.width / 2) * s;
      EXPECT_GE(r.x, 0);
      EXPECT_LE(r.x + r.w, z.w + 0.01f);
      EXPECT_NEAR(t.x + t.w / 2, r.x + r.w / 2, 0.01f);
      if (!z.portrait) {
        EXPECT_NEAR(r.x, placed, 0.01f) << "landscape: as placed";
      }
      clamped = clamped || std::abs(r.x - placed) > 1;
    }
    step();
  }
  EXPECT_TRUE(clamped) << "the slide never started off a portrait screen";
  for (const Size& z : sizes) {
    const float s = engine::UIWidget::uiScale(z.w, z.h);
    EXPECT_NEAR(popUp.screenRect(z.w, z.h).x, z.w / 2 + (tween->to.x - popUp.width / 2) * s, 0.01f) << z.w;
  }
  // Restarted on a page moved off the screen: it stays with its page.
  UI::uiManagerScript->resultScreenTemplate->setLocalPosition(UI::outOfScreenVec);
  tween->resetToBeginning();
  for (const Size& z : sizes) {
    const engine::ScreenRect r = popUp.screenRect(z.w, z.h);
    EXPECT_TRUE(r.x >= z.w || r.y >= z.h) << "drawn on the screen away from its page, at " << z.w;
  }
}

TEST_F(ResultsTest, CoinsAreBankedOnceAndTheRefreshOnlyShowsAndCounts) {
  profile.setInt("Coins", 100);
  GameScript::highestRunningScore = 0;
  MissionsPack::currMission = 1;
  setRun(900, 25, 0, 0);
  showSaveMe();
  saveMe().triggerFunction();
  EXPECT_EQ(profile.getInt("Coins"), 125);
  EXPECT_EQ(GameScript::totalCoins, 125);
  EXPECT_EQ(text("ResultBalanceValue"), "125");
  EXPECT_EQ(profile.getInt("LifeLostCnt"), 1);
  ASSERT_TRUE(results().popupFlag);

  // Coming back to the page (as from the store) runs the refresh again, and only that.
  auto* tween = obj("HighScorePopUp")->get<engine::TweenPosition>();
  step(60);
  ASSERT_TRUE(tween->finished());
  UI::twinPositionToOutOFScreen(UI::uiManagerScript->resultScreenTemplate);
  UI::twinPositionToCenterOFScreen(UI::uiManagerScript->resultScreenTemplate);
  EXPECT_EQ(profile.getInt("LifeLostCnt"), 2);
  EXPECT_EQ(profile.getInt("Coins"), 125);
  EXPECT_EQ(text("ResultBalanceValue"), "125");
  EXPECT_TRUE(on("HighScorePopUp"));
  EXPECT_FALSE(tween->finished());  // the pop-up plays again from its beginning
  EXPECT_TRUE(tween->enabled);
  EXPECT_EQ(obj("HighScorePopUp")->localPosition(), tween->from);
}

// The run's figures count up on screen after the run, over about a second of fixed steps; the
// labels (what a trace reads and the profile keeps) hold the final figures from the first frame.
TEST_F(ResultsTest, FiguresCountUpOnScreenWhileTheLabelsHoldTheFinalOnes) {
  const char* const figures[] = {"ResultTotalValue", "ResultDistanceValue", "ResultCoinsValue"};
  auto shown = [&](const char* name) { return obj(name)->getInChildren<engine::UILabel>()->shownText(); };
  struct Case {
    const char* name;
    bool keyAfter10;  // a menu key (or click) ends the count-up at once
  };
  for (const Case c : {Case{"left alone", false}, Case{"a key", true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    boot();
    MissionsPack::currMission = 1;
    setRun(1200, 50, 1, 3, 345);
    showSaveMe();
    saveMe().triggerFunction();
    ASSERT_EQ(UI::currentPage, UI::PAGE_RESULT);
    EXPECT_EQ(text("ResultTotalValue"), "14700");
    EXPECT_EQ(text("ResultDistanceValue"), "345 m");
    EXPECT_EQ(shown("ResultTotalValue"), "0");
    EXPECT_EQ(shown("ResultDistanceValue"), "0 m");
    step(10);
    if (c.keyAfter10) {
      engine::Input::beginFrame();
      engine::UIFocus::key(eng->scene(), engine::NavKey::Down);
      eng->frame();
      for (const char* f : figures) EXPECT_EQ(shown(f), text(f)) << f;
      continue;
    }
    const int mid = std::stoi(shown("ResultTotalValue"));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 14700);
    step(ResultScreenManager::kCountUpFrames - 10);
    for (const char* f : figures) EXPECT_EQ(shown(f), text(f)) << f;
    EXPECT_EQ(text("ResultTotalValue"), "14700");

    // Coming back to the page (as from the store) shows the figures as they are.
    UI::twinPositionToOutOFScreen(UI::uiManagerScript->resultScreenTemplate);
    UI::twinPositionToCenterOFScreen(UI::uiManagerScript->resultScreenTemplate);
    step();
    EXPECT_EQ(shown("ResultTotalValue"), "14700");
  }
}

TEST(CountUpLabel, NumbersInTheTextAreScaledAndTheRestKept) {
  struct Case {
    const char* text;
    float share;
    const char* shown;
  };
  const Case cases[] = {
      {"345 m", 0.5f, "172 m"}, {"14700", 0, "0"},      {"14700", 1, "14700"}, {"-2147483643", 0.5f, "-1073741821"},
      {"MAX", 0.3f, "MAX"},     {"2x 10", 0.5f, "1x 5"}, {"", 0.5f, ""},       {"99999999999999999999", 0.5f, "99999999999999999999"},
  };
  for (const Case& c : cases) {
    engine::UILabel l;
    l.text = c.text;
    l.countUp = c.share;
    EXPECT_EQ(l.shownText(), c.shown) << c.text << " at " << c.share;
    EXPECT_EQ(l.text, c.text);
  }
}

TEST_F(ResultsTest, ThePageShowsTheArtworkOfTheRunner) {
  for (int me : {0, 1}) {
    SCOPED_TRACE(me);
    profile.setInt("Me", me);
    UI::twinPositionToCenterOFScreen(UI::uiManagerScript->resultScreenTemplate);
    EXPECT_EQ(on("ResultFaceTovan"), me == 0);
    EXPECT_EQ(on("ResultBoardTovan"), me == 0);
    EXPECT_EQ(on("ResultFaceLisel"), me == 1);
    EXPECT_EQ(on("ResultBoardLisel"), me == 1);
  }
}

// ---- The program from outside ---------------------------------------------------------------

TEST(ResultsSession, MenuRunPauseResumeCrashSaveMeResultsMenu) {
  // Menu -> run -> pause -> resume -> a van hits the runner -> the save-me window runs out ->
  // results -> the menu button.
  const std::string script = "at 5 click DisclaimerOkButton\n"
                             "at 20 set GameScript.isTutorialOn false\n"
                             "at 30 click PlayButton\n"
                             "at 32 set PlayerController.playerLookBack true\n"
                             "at 260 click PauseButton\n"
                             "at 300 click ResumeButton\n"
                             "at 420 set PlayerController.vehicleHit true\n"
                             "at 960 click ResultMenuButton\n";
  // The resume counts 108 frames before the run moves again; the van comes after that.
  const testing_support::Session session =
      testing_support::runSession("results", script, 1020, "UIManagerScript.currentPage");
  ASSERT_EQ(session.status, 0) << session.out.substr(0, 3000);
  const std::string& out = session.out;
  auto pageAt = [&out](int frame) {
    const std::string key = "{\"frame\":" + std::to_string(frame) + ",\"UIManagerScript.currentPage\":";
    size_t b = out.find(key);
    return b == std::string::npos ? -99 : std::stoi(out.substr(b + key.size()));
  };
  EXPECT_EQ(pageAt(259), UI::PAGE_HUD);
  EXPECT_EQ(pageAt(260), UI::PAGE_PAUSE_SCREEN);
  EXPECT_EQ(pageAt(300), UI::PAGE_GUI_BUTTONS);
  // The crash, then the save-me window, then the results.
  int saveMeFrom = -1, resultsFrom = -1;
  for (int f = 420; f < 960; ++f) {
    if (saveMeFrom < 0 && pageAt(f) == UI::PAGE_SAVE_ME) saveMeFrom = f;
    if (resultsFrom < 0 && pageAt(f) == UI::PAGE_RESULT) resultsFrom = f;
  }
  ASSERT_GT(saveMeFrom, 420);
  EXPECT_EQ(resultsFrom - saveMeFrom, 5 * 60);
  EXPECT_EQ(pageAt(959), UI::PAGE_RESULT);
  EXPECT_EQ(pageAt(960), UI::PAGE_MAIN_MENU);

  for (const char* line : {"page = 6 name:pauseTemplate", "page = 11 name:saveMeScreenTemplate", "TOVAN_DIE",
                           "page = 8 name:resultScreenTemplate", "page = 4 name:mainMaenuTemplate"})
    EXPECT_NE(session.log.find(line), std::string::npos) << line;
}

}  // namespace
