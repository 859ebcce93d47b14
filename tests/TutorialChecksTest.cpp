// The first run's tutorial from outside: the headless simulator plays a fresh profile's first
// run, answering each stop by swipe or by key (tools/checks/tutorial_*.txt), and these tests
// read its trace and the profile it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Registry.h"
#include "support/Simulate.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kChecks = fs::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks";

TEST(TutorialChecks, TheTutorialsFieldsAndHintsAreTraceable) {
  const auto& fields = engine::Registry::fields();
  for (const char* f :
       {"AnimTriggers.currenTutorialState", "AnimTriggers.tutorialComplete", "GameScript.isTutorialOn",
        "GuiButtonManager.pausedDueToCollisionWithTutorial", "GuiButtonManager.pauseEnabled",
        "BegningTutorialScript.begningTutorial", "BegningTutorialScript.currTutorial",
        "BegningTutorialScript.deActivateAllBool", "BegningTutorialScript.tutorialMessage",
        "BegningTutorialScript.rightArrowPack", "BegningTutorialScript.leftArrowPack",
        "BegningTutorialScript.upArrowPack", "BegningTutorialScript.downArrowPack",
        "BegningTutorialScript.handArrowPack", "BegningTutorialScript.label", "TutorialScript.tutorialScript",
        "TutorialScript.startPlaying"})
    EXPECT_TRUE(fields.count(f)) << f << " is not traceable";
  for (const char* op : {"BegningTutorialScript.deActivateAll", "BegningTutorialScript.callEveryFirstTime",
                         "TutorialScript.stopTutorial", "TutorialScript.startTutorial", "TutorialScript.resetTimer"})
    EXPECT_TRUE(engine::Registry::operations().count(op)) << op << " cannot be called";
}

// Both scripts make a wrong move at the first stop, then the five right moves.
TEST(TutorialChecks, AFreshProfilesFirstRunIsTaughtTheFiveMovesBySwipeAndByKey) {
  const char* packs[] = {"BegningTutorialScript.rightArrowPack", "BegningTutorialScript.leftArrowPack",
                         "BegningTutorialScript.upArrowPack", "BegningTutorialScript.downArrowPack",
                         "BegningTutorialScript.handArrowPack"};
  const char* messages[] = {"Swipe Right !!", "Swipe Left !!", "Swipe Up !!", "Swipe Down !!", ""};
  for (const char* script : {"tutorial_swipes.txt", "tutorial_keys.txt"}) {
    SCOPED_TRACE(script);
    testing_support::TempProfile profile(std::string("tutorial-") + script);
    std::vector<std::string> trace = {"AnimTriggers.currenTutorialState", "AnimTriggers.tutorialComplete",
                                      "GuiButtonManager.pausedDueToCollisionWithTutorial", "GameScript.gameSpeed",
                                      "GameScript.isTutorialOn", "PlayerController.lane", "PlayerController.state",
                                      "BegningTutorialScript.tutorialMessage", "BegningTutorialScript.label"};
    trace.insert(trace.end(), std::begin(packs), std::end(packs));
    const auto t = testing_support::simulate(
        {.script = kChecks / script, .frames = 1300, .trace = trace, .seed = 3, .profile = profile.path()});
    ASSERT_EQ(t.size(), 1300u);

    // The stops: where the run froze, and which step was due there.
    std::vector<size_t> freezes;
    for (size_t i = 1; i < t.size(); ++i)
      if (t[i]["GuiButtonManager.pausedDueToCollisionWithTutorial"] == true &&
          t[i - 1]["GuiButtonManager.pausedDueToCollisionWithTutorial"] == false)
        freezes.push_back(i);
    ASSERT_EQ(freezes.size(), 5u) << "one stop per move, each answered once";
    const char* due[] = {"TutorialColliderRight", "TutorialColliderLeft", "TutorialColliderJump",
                         "TutorialColliderRoll", "TutorialColliderPunch"};
    for (size_t k = 0; k < 5; ++k) {
      const json& at = t[freezes[k] + 2];
      EXPECT_EQ(at["AnimTriggers.currenTutorialState"], due[k]);
      EXPECT_EQ(at["GameScript.gameSpeed"], 0.0);
      for (size_t p = 0; p < 5; ++p) EXPECT_EQ(at[packs[p]], p == k) << packs[p] << " at stop " << k + 1;
      EXPECT_EQ(at["BegningTutorialScript.label"], true);
      EXPECT_EQ(at["BegningTutorialScript.tutorialMessage"], messages[k]);
    }
    // The wrong move at frame 390 left the first stop frozen, its hint up.
    EXPECT_EQ(t[399]["GuiButtonManager.pausedDueToCollisionWithTutorial"], true);
    EXPECT_EQ(t[399][packs[0]], true);
    // Between the stops no hint is up.
    for (size_t k = 0; k + 1 < 5; ++k) {
      const json& between = t[freezes[k + 1] - 5];
      EXPECT_EQ(between["GuiButtonManager.pausedDueToCollisionWithTutorial"], false);
      for (const char* p : packs) EXPECT_EQ(between[p], false) << p << " between stops " << k + 1 << " and " << k + 2;
    }
    // The character made each move: right, back left, a jump, a roll and a punch.
    std::vector<json> lanes;
    bool jumped = false, rolled = false, punched = false;
    for (const json& l : t) {
      if (lanes.empty() || lanes.back() != l["PlayerController.lane"]) lanes.push_back(l["PlayerController.lane"]);
      const std::string s = l["PlayerController.state"];
      jumped |= s == "JumpRotate" || s == "Jump";
      rolled |= s == "Roll";
      punched |= s == "Punch";
    }
    EXPECT_EQ(lanes, (std::vector<json>{"Center", "Right", "Center"}));
    EXPECT_TRUE(jumped && rolled && punched);
    // Complete, and once its piece is behind, off for good.
    EXPECT_EQ(t.back()["AnimTriggers.tutorialComplete"], true);
    EXPECT_EQ(t.back()["GameScript.isTutorialOn"], false);
    EXPECT_EQ(testing_support::dumpProfile(profile.path())["Tutorial"], 0);
  }
}

}  // namespace
