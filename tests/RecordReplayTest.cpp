// A session's record, played back as a script, gives the same run.
#include <gtest/gtest.h>

#include "support/Simulate.h"

namespace {

// The program runs twice with the same options: first on the handwritten script while recording,
// then with that record as its script. The two outputs are compared as whole strings, so a
// difference in any traced frame fails the test.
TEST(RecordReplay, ARecordedSessionReplaysToTheSameTrace) {
  using namespace testing_support;
  auto script = writeTemp("rec-in.txt",
                          "at 3 click TutOnButton\nat 5 click PlayButton\n"
                          "at 300 swipe left\nat 340 press Jump\nat 380 touch 270 480 began\n"
                          "at 381 touch 270 380 moved\nat 382 touch 270 380 ended\nat 420 tilt 0.4 0 0\n");
  auto record = tempPath("rec-out.txt");
  const std::string trace =
      " --trace PlayerController.state,PlayerController.playerX,PlayerController.playerZ,UserInput.LowPassValue";
  // Shared by both runs, so that level, seed and length cannot differ between them. The last
  // scripted input is at 420, which leaves 100 of the 520 frames to trace its effect.
  const std::string base = "--headless --memory-profile --level 1 --seed 11 --frames 520";
  int st = 0;
  std::string first = runVelmora(base + " --script " + script.string() + " --record " + record.string() + trace, &st);
  ASSERT_EQ(st, 0) << first.substr(0, 2000);
  std::string replay = runVelmora(base + " --script " + record.string() + trace, &st);
  ASSERT_EQ(st, 0) << replay.substr(0, 2000);
  EXPECT_EQ(first, replay);
  // Equal outputs alone don't show what was recorded; this checks that the swipe was written with
  // its original frame number and in script syntax.
  EXPECT_NE(readFile(record).find("at 300 swipe left"), std::string::npos);
  std::filesystem::remove(script);
  std::filesystem::remove(record);
}

}  // namespace
