// Score posting from the results page: the address test, the registration form, the form POST
// (against a loopback server and scripted), failure and retry, a double press of ok, the menu,
// store and back key, the leaderboard request; and the text field the form types into.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "engine/UITextField.h"
#include "missions/MissionsPack.h"
#include "platform/net/CurlHttp.h"
#include "presentation/CameraScript.h"
#include "profile/ResultScreenManager.h"
#include "screens/UIManagerScript.h"
#include "services/PostURL.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"

using namespace std::chrono_literals;
using velmora::GameScript;
using velmora::MissionsPack;
using velmora::PostURL;
using Pages = velmora::UIManagerScript;

namespace {

// ---- The address test ----------------------------------------------------------------------

TEST(PostURLEmail, AcceptsAndRefusesAsThePatternSays) {
  struct Case {
    std::string email;
    bool valid;
  };
  // The rows are mostly near pairs that differ in one spot, so a failing row points at the rule
  // that broke. For example, a final label of one letter is refused and one of two is taken, and a
  // capital passes in the middle of a name but not at either end.
  const Case cases[] = {
      {"runner@example.org", true},
      {"a.b-c_d+e@mail.example.co", true},
      {"1@2.io", true},
      {"o'neil!#$%&*/=?^`{}|~x@example.org", true},
      {"a@b-c.example.museum", true},
      {"a@b.abcdefghijklmnopq", true},   // a final label of 17
      {"a@b.abcdefghijklmnopqr", false},  // and of 18
      {"a@b.c", false},
      {"aña@correo.es", true},  // letters of any script inside the name
      // Upper case: only where a lower-case letter or digit is required.
      {"Runner@example.org", false},
      {"runneR@example.org", false},
      {"runner@Example.org", false},
      {"runner@example.Org", false},
      {"ruNner@example.org", true},
      {"runner@exAmple.org", true},
      // Dots.
      {"run..ner@example.org", false},
      {"runner.@example.org", false},
      {".runner@example.org", false},
      {"run.ner@example.org", true},
      {"runner@exa..mple.org", false},
      // Quoted names.
      {"\"john doe\"@example.org", true},
      {"\"J.\"@example.org", true},
      {"\"\"@example.org", false},
      {"\"a\"b\"@example.org", false},
      {"\"unclosed@example.org", false},
      // Bracketed addresses.
      {"user@[192.168.0.1]", true},
      {"user@[999.1.1.1]", true},  // the pattern counts digits, not values
      {"user@[192.168.0]", false},
      {"user@[1234.1.1.1]", false},
      {"user@[192.168.0.1", false},
      {"user@192.168.0.1", false},  // a final label of 1
      // Whole-text match.
      {"", false},
      {"runner@example", false},
      {"runner@@example.org", false},
      {"run ner@example.org", false},
      {"runner@example.org ", false},
      {"runner@example.org\n", false},
      {"runner@example.org\r\n", false},
      {"\nrunner@example.org", false},
      // Invalid UTF-8 is a refusal.
      {"ru\xffnner@example.org", false},
      {"a\xc3@example.org", false},
      {"a\xed\xa0\x80z@example.org", false},  // a UTF-16 surrogate
  };
  // The address is printed in quotes, so a failing row that ends in a space or a line break can
  // still be told from its neighbour.
  for (const Case& c : cases) EXPECT_EQ(PostURL::IsValidEmail(c.email), c.valid) << '"' << c.email << '"';
}

// The domain is 24 labels of ten letters, 264 characters with the dots. The closing "-" makes the
// match fail only at the very end, where a backtracking matcher would try every split again. The
// same domain ending in "org" passes, so it is not the length that gets the first one refused.
TEST(PostURLEmail, ACraftedAddressIsRefusedInsteadOfBacktrackingForLong) {
  std::string domain;
  for (int i = 0; i < 24; ++i) domain += "aaaaaaaaaa.";
  EXPECT_FALSE(PostURL::IsValidEmail("a@" + domain + "-"));
  EXPECT_TRUE(PostURL::IsValidEmail("a@" + domain + "org"));
}

// ---- The text field ------------------------------------------------------------------------

int focusCalls = 0;
// Plain globals, because recordFocus is installed as a function pointer and so cannot carry state
// of its own.
bool lastFocus = false;
void recordFocus(bool on) {
  ++focusCalls;
  lastFocus = on;
}

// The limit of 6 counts bytes, not characters: "ab" and ñ make 4, "cde" would make 7 and "cd"
// makes exactly 6.
TEST(UITextFieldTest, TypesWholeCharactersWithinTheLimit) {
  engine::UITextField f;
  f.maxLength = 6;
  EXPECT_TRUE(f.insert("ab"));
  EXPECT_TRUE(f.insert("\xc3\xb1"));  // ñ: two bytes
  EXPECT_FALSE(f.insert("cde"));      // would make 7 bytes: refused whole
  EXPECT_EQ(f.text, "ab\xc3\xb1");
  // One more byte would fit here (4 + 1), so it is the broken UTF-8 that gets this refused. The
  // two control characters below would fit as well.
  EXPECT_FALSE(f.insert("\xc3"));     // half a character
  EXPECT_FALSE(f.insert("\n"));
  EXPECT_FALSE(f.insert("\x7f"));
  EXPECT_TRUE(f.insert("cd"));
  // The literal is split because "\xb1cd" would be read as one long hex escape, c and d being hex
  // digits.
  EXPECT_EQ(f.text, "ab\xc3\xb1" "cd");
  // Three presses remove d, c and then ñ. Taking single bytes would leave a lone \xc3 at the end.
  f.backspace();
  f.backspace();
  f.backspace();
  EXPECT_EQ(f.text, "ab");  // the two bytes of ñ went together
  // Two presses empty the field; the third must do nothing on an empty text.
  f.backspace();
  f.backspace();
  f.backspace();
  EXPECT_EQ(f.text, "");
}

TEST(UITextFieldTest, OneFieldHasTheFocusAndTheBackendIsTold) {
  // The hook is static and shared with the running backend, so the old one is kept and put back at
  // the end.
  auto* saved = engine::UITextField::focusHook;
  engine::UITextField::focusHook = recordFocus;
  focusCalls = 0;
  engine::UITextField a, b;
  a.setFocused(true);
  EXPECT_EQ(engine::UITextField::focusedField(), &a);
  b.setFocused(true);
  EXPECT_FALSE(a.focused);
  EXPECT_TRUE(b.focused);
  EXPECT_EQ(engine::UITextField::focusedField(), &b);
  // Losing a focus it does not hold must not take it away from b, nor call the hook.
  a.setFocused(false);  // not the focused one: nothing changes
  EXPECT_EQ(engine::UITextField::focusedField(), &b);
  b.setFocused(false);
  // The static pointer is null again before a and b go out of scope, so it does not outlive them.
  EXPECT_EQ(engine::UITextField::focusedField(), nullptr);
  EXPECT_FALSE(lastFocus);
  // The three calls are a on, b on and b off. When b takes the focus from a, no separate "off" is
  // sent for a.
  EXPECT_EQ(focusCalls, 3);
  engine::UITextField::focusHook = saved;
}

// ---- The form on the results page ------------------------------------------------------------

class PostURLTest : public testing_support::GameFixture {
 protected:
  const std::string kServer = "http://scores.test";
  // Has a single slash after the host although SetUp sets the server with a trailing one, so the
  // joining must not double it.
  const std::string kPostUrl = "http://scores.test/games-score-fb/score_post.php";
  const std::string kAddress = "runner@example.org";

  // Runs before each test: the game is booted first, then the server address is set, and one step
  // lets the game run with it.
  void SetUp() override {
    boot();
    setServer(kServer + "/");
    step();
  }
  // ASSERT needs a void function and leaves only this helper, not the calling test.
  static void setServer(const std::string& url) {
    std::string err;
    ASSERT_TRUE(engine::Settings::set("score_server", url, err)) << err;
  }
  // Valid only while the results page is loaded: postURL is null once the game has restarted, so
  // call this before a successful post has been stepped through.
  PostURL& post() { return *PostURL::postURL; }
  std::string error() { return obj("RegistrationError")->get<engine::UILabel>()->text; }
  // The results of a run with 1200 running score, 50 coins, 1 diamond and 3 goons.
  void showResults(int pack = 1) {
    // The pack changes only the shown total. These counts give a base score of 14700 whichever
    // pack is chosen, and that is the figure the tests expect in the post.
    MissionsPack::currMission = pack;
    GameScript::currentRunningScore = 1200;
    GameScript::currentCoinsCollected = 50;
    GameScript::currentDiamondsCollected = 1;
    GameScript::currentEnemiesHit = 3;
    Pages::twinPositionToOutOFScreen(Pages::uiManagerScript->mainMaenuTemplate);
    Pages::twinPositionToCenterOFScreen(Pages::uiManagerScript->resultScreenTemplate);
    ASSERT_EQ(Pages::currentPage, Pages::PAGE_RESULT);
  }
  // Opens the form through the real button and types through insert(), so the address passes the
  // field's own filter and limit. The text is cleared first because insert() appends to whatever
  // the form has filled in.
  void openFormWith(const std::string& address) {
    ASSERT_TRUE(click("ResultSubmitButton"));
    ASSERT_TRUE(on("RegistrationForm"));
    engine::UITextField* field = post().EmailLabel;
    field->text.clear();
    ASSERT_TRUE(field->insert(address));
  }
  // Looks for the text anywhere within a log line, so an address buried in a longer message is
  // found too.
  bool logMentions(const std::string& s) {
    for (const std::string& l : engine::Log::lines())
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

TEST_F(PostURLTest, SubmitOpensTheFormWithTheLastAddress) {
  EXPECT_FALSE(on("RegistrationForm"));
  // Set before the form opens, since opening is when the field and its hint are filled from it.
  GameScript::emailString = "You can type here";
  showResults();
  ASSERT_TRUE(click("ResultSubmitButton"));
  EXPECT_TRUE(post().submitting);
  EXPECT_TRUE(on("RegistrationForm"));
  EXPECT_EQ(obj("RegistrationForm")->localPosition(), post().identityVector);
  // The first-run value is only a hint: the field is empty and shows it greyed.
  EXPECT_EQ(post().EmailLabel->text, "");
  EXPECT_EQ(post().EmailLabel->placeholder, "You can type here");
  EXPECT_TRUE(post().EmailLabel->focused);
  // The page's own buttons wait while the form is open.
  EXPECT_FALSE(click("ResultSubmitButton"));
  // click() returns false for a button that cannot be pressed, so these two checks prove the
  // buttons are off, not merely covered.
  EXPECT_FALSE(click("ResultMenuButton"));

  ASSERT_TRUE(click("RegistrationCancelButton"));
  EXPECT_FALSE(post().submitting);
  EXPECT_FALSE(on("RegistrationForm"));
  // Closing undoes both halves of opening: the form is switched off and also moved back out of the
  // screen.
  EXPECT_EQ(obj("RegistrationForm")->localPosition(), post().outOfScreenVector);
  EXPECT_FALSE(post().EmailLabel->focused);
  EXPECT_TRUE(click("ResultSubmitButton"));  // usable again
}

TEST_F(PostURLTest, PostsTheBaseScoreFieldsInOrderToTheServerAndRestarts) {
  httplib::Server server;
  // Keeps stop() and join() short: an idle kept-alive connection holds its server thread until
  // this timeout ends.
  server.set_keep_alive_timeout(1);
  // The handler runs on a server thread while the test reads the same strings, so both sides take
  // this lock.
  std::mutex m;
  std::string body, type, path;
  server.Post("/games-score-fb/score_post.php", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    body = req.body;
    type = req.get_header_value("Content-Type");
    path = req.path;
    res.set_content("saved", "text/plain");
  });
  // Any free port will do, which lets several runs share one machine. The address is put together
  // from it below.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // listen_after_bind() blocks until stop() is called, so it needs a thread of its own.
  std::thread thread([&] { server.listen_after_bind(); });
  // Waits at most 200 x 5 ms, one second, for the server to come up.
  for (int i = 0; i < 200 && !server.is_running(); ++i) std::this_thread::sleep_for(5ms);

  platform::CurlHttp curl(1s, 5s, 1000);
  platform::Services::http = &curl;
  setServer("http://127.0.0.1:" + std::to_string(port));
  showResults(1);
  openFormWith(kAddress);
  ASSERT_TRUE(click("RegistrationOkButton"));
  EXPECT_TRUE(PostURL::waitingForResponse);
  const bool restarted = stepUntil(
      [&] {
        // The request goes over a real socket, so the game steps must leave it real time to
        // finish.
        std::this_thread::sleep_for(1ms);
        // Level 0 is where the game starts again, so reaching it is the sign of an accepted post.
        return eng->level() == 0;
      },
      3000);
  server.stop();
  thread.join();
  // curl is a local object; the global pointer is dropped before it goes away.
  platform::Services::http = nullptr;

  // Judged only after the thread is joined: a failed ASSERT returns at once, and destroying a
  // std::thread that is still joinable ends the whole program.
  ASSERT_TRUE(restarted) << "no restart after the post";
  std::lock_guard lock(m);
  EXPECT_EQ(path, "/games-score-fb/score_post.php");
  EXPECT_EQ(type, "application/x-www-form-urlencoded");
  // Checks the order of the fields as well as their values; the @ travels as %40 in this encoding.
  EXPECT_EQ(body, "email=runner%40example.org&score=14700&imei=headless-device-0001&platform=4");
  EXPECT_EQ(profile.getString("Email"), kAddress);
  EXPECT_EQ(GameScript::emailString, kAddress);
  EXPECT_FALSE(PostURL::waitingForResponse);
  EXPECT_FALSE(logMentions(kAddress)) << "the address is personal data";
  // Nothing of the unloaded results page is left reachable.
  EXPECT_EQ(PostURL::postURL, nullptr);
  // These statics outlive a level load, so each must be reset when its page goes, or it would
  // point at a destroyed object.
  EXPECT_EQ(velmora::ResultScreenManager::resultScreenManager, nullptr);
  EXPECT_EQ(engine::UITextField::focusedField(), nullptr);
}

// The form says which score it sends, beside the total the page shows; after the post the game
// starts again and its main menu says that the score went through, once.
TEST_F(PostURLTest, TheFormNamesTheBaseScoreAndTheRestartedGameSaysItWasPosted) {
  http.answer(kPostUrl, {200, "saved", "", 0});
  // With pack 3 the page's total is 3 x 14700 = 44100, while the note must name 14700, the figure
  // that is sent.
  showResults(3);
  openFormWith(kAddress);
  EXPECT_EQ(obj("RegistrationScoreNote")->get<engine::UILabel>()->text,
            "Sends your base score 14700 (TOTAL = base score x mission pack 3)");
  EXPECT_EQ(error(), "");
  ASSERT_TRUE(click("RegistrationOkButton"));
  ASSERT_TRUE(stepUntil([&] { return eng->level() == 0; }, 60));
  // postedScore is static, which is how the figure survives the level loads until the main menu
  // can show it.
  EXPECT_EQ(PostURL::postedScore, 14700);
  engine::Engine::LoadLevel(1);  // past the start screens, as their OK does
  step(3);
  ASSERT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  EXPECT_TRUE(on("PostedNotice"));
  EXPECT_EQ(obj("PostedNotice")->get<engine::UILabel>()->text, "Score posted: 14700");
  GameScript::isTutorialOn = false;
  ASSERT_TRUE(click("PlayButton"));
  EXPECT_FALSE(on("PostedNotice"));
  // -1 stands for nothing to announce. Starting a run resets it, so a later visit to the menu does
  // not repeat the notice.
  EXPECT_EQ(PostURL::postedScore, -1);
}

TEST_F(PostURLTest, TheMultiplierIsNotPosted) {
  http.answer(kPostUrl, {200, "saved", "", 0});
  // With pack 4 the total would be 58800, so a posted total could not be mistaken for the base
  // score.
  showResults(4);
  openFormWith(kAddress);
  ASSERT_TRUE(click("RegistrationOkButton"));
  // No step is needed first: the press itself hands over the request, and only its answer waits
  // for a step.
  ASSERT_EQ(http.calls().size(), 1u);
  const platform::FormFields expected{
      {"email", kAddress}, {"score", "14700"}, {"imei", "headless-device-0001"}, {"platform", "4"}};
  EXPECT_EQ(http.calls()[0].fields, expected);
  EXPECT_EQ(http.calls()[0].url, kPostUrl);
}

TEST_F(PostURLTest, AFailedPostLeavesTheFormOpenForAnotherTry) {
  http.fail(kPostUrl, "Couldn't connect to server");
  showResults();
  openFormWith(kAddress);
  ASSERT_TRUE(click("RegistrationOkButton"));
  // Checked before the step, because the step delivers the failure and gives the buttons back.
  EXPECT_FALSE(click("RegistrationCancelButton"));  // switched off while the post is under way
  step();
  EXPECT_EQ(error(), "Connection Error");
  EXPECT_FALSE(PostURL::waitingForResponse);
  EXPECT_TRUE(on("RegistrationForm"));
  EXPECT_EQ(eng->level(), 1);
  // The address is stored only after a successful post; a failed one leaves the profile as it was.
  EXPECT_NE(profile.getString("Email"), kAddress);

  http.answer(kPostUrl, {200, "saved", "", 0});
  ASSERT_TRUE(click("RegistrationOkButton"));
  step();
  // One call for each press: the failed post is not repeated by itself.
  EXPECT_EQ(http.calls().size(), 2u);
  EXPECT_EQ(eng->level(), 0);
  EXPECT_EQ(profile.getString("Email"), kAddress);
  EXPECT_FALSE(logMentions(kAddress));
}

TEST_F(PostURLTest, AScoreTheServerRefusesIsNotTakenForPosted) {
  // The transfer itself succeeds here; the status 400 alone must turn it into a failure, handled
  // like a lost connection.
  http.answer(kPostUrl, {400, "missing field", "", 0});
  showResults();
  openFormWith(kAddress);
  ASSERT_TRUE(click("RegistrationOkButton"));
  step();
  EXPECT_EQ(error(), "Connection Error");
  EXPECT_TRUE(on("RegistrationForm"));
  EXPECT_EQ(eng->level(), 1) << "the game restarted as after a post";
  EXPECT_NE(profile.getString("Email"), kAddress);
}

TEST_F(PostURLTest, WithoutAServerThePostFailsAtOnce) {
  setServer("");
  showResults();
  openFormWith(kAddress);
  // Said in words as the form opens: there is no server, which is no connection failure.
  EXPECT_EQ(error(), "No score server set");
  ASSERT_TRUE(click("RegistrationOkButton"));
  // The refusal comes within the press, without a step, and no request is made; the form stays
  // usable.
  EXPECT_EQ(error(), "No score server set");
  EXPECT_TRUE(http.calls().empty());
  EXPECT_FALSE(PostURL::waitingForResponse);
  EXPECT_TRUE(click("RegistrationCancelButton"));
}

TEST_F(PostURLTest, TwoQuickPressesOfOkSendOnePost) {
  http.answer(kPostUrl, {200, "saved", "", 3});
  showResults();
  openFormWith(kAddress);
  ASSERT_TRUE(click("RegistrationOkButton"));
  EXPECT_FALSE(click("RegistrationOkButton"));
  // Calls the handler directly, past the switched-off button, so the handler needs its own guard
  // on the post under way.
  post().okButtonClicked();  // a press that reaches the handler anyway
  step();
  // Once more after a step, since the guard must hold over frames and not only within the one of
  // the first press.
  post().okButtonClicked();
  EXPECT_EQ(http.calls().size(), 1u);
  ASSERT_TRUE(stepUntil([&] { return eng->level() == 0; }, 10));
  EXPECT_EQ(http.calls().size(), 1u);
}

TEST_F(PostURLTest, AWrongAddressIsNotSentAndCanBeCorrected) {
  showResults();
  for (const char* wrong : {"", "Runner@example.org", "run..ner@example.org"}) {
    SCOPED_TRACE(wrong);
    ASSERT_TRUE(click("ResultSubmitButton"));
    // Written straight into the field, which replaces the old text and lets the empty case through
    // without insert().
    post().EmailLabel->text = wrong;
    ASSERT_TRUE(click("RegistrationOkButton"));
    EXPECT_EQ(error(), "EmailID is wrong");
    EXPECT_TRUE(on("RegistrationForm"));
    EXPECT_TRUE(http.calls().empty());
    EXPECT_FALSE(PostURL::waitingForResponse);
    ASSERT_TRUE(click("RegistrationCancelButton"));  // ok and cancel stay usable
    // Cancelling also wipes the message, so the next opening does not start with an old error.
    EXPECT_EQ(error(), "");
  }
  http.answer(kPostUrl, {200, "saved", "", 0});
  openFormWith(kAddress);
  ASSERT_TRUE(click("RegistrationOkButton"));
  EXPECT_EQ(http.calls().size(), 1u);
}

TEST_F(PostURLTest, BackKeyGoesToTheMenuOnlyWithTheFormClosed) {
  showResults();
  ASSERT_TRUE(click("ResultSubmitButton"));
  // With the form open the key is swallowed whole: it neither leaves the page nor closes the form.
  backKey();
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_RESULT);
  EXPECT_TRUE(on("RegistrationForm"));
  ASSERT_TRUE(click("RegistrationCancelButton"));
  backKey();
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  EXPECT_EQ(Pages::previousPage, Pages::PAGE_RESULT);
  EXPECT_FALSE(on("resultScreenTemplate"));
  EXPECT_TRUE(on("mainMaenuTemplate"));
}

TEST_F(PostURLTest, MenuButtonResetsTheGameAndStopsTheMusic) {
  step(30);  // the camera hands over its music source
  engine::AudioSource* music = velmora::CameraScript::audioSource;
  ASSERT_NE(music, nullptr);
  music->play();
  showResults();
  // Cleared first, so that the true below can only come from the button.
  GameScript::resetEntireGame = false;
  ASSERT_TRUE(click("ResultMenuButton"));
  EXPECT_TRUE(GameScript::resetEntireGame);
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(PostURLTest, StoreButtonOpensTheStoreWhoseBackLeadsToTheResults) {
  showResults();
  ASSERT_TRUE(click("ResultStoreButton"));
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_STORE);
  EXPECT_FALSE(on("resultScreenTemplate"));
  ASSERT_TRUE(click("StoreBackButton"));
  // The store's back button returns to the page it was opened from, here the results and not the
  // main menu.
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_RESULT);
  EXPECT_TRUE(on("resultScreenTemplate"));
}

TEST_F(PostURLTest, LeaderboardRequestHasItsFixedQuery) {
  // The whole address is scripted, query included, so a change to any of its parameters shows up
  // here.
  http.fail(kServer + "/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=10&device_imei=123456", "timed out");
  post().send_leadreboard();
  ASSERT_EQ(http.calls().size(), 1u);
  EXPECT_EQ(http.calls()[0].method, "GET");
  step();
  EXPECT_TRUE(logMentions("leaderboard request failed: timed out"));
  // The results page was never opened in this test, so the failure must leave the main menu where
  // it was.
  EXPECT_EQ(Pages::currentPage, Pages::PAGE_MAIN_MENU);  // nothing shown
}

}  // namespace
