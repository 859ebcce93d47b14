// The headless simulator from outside: script errors and byte-identical traces for a seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/Simulator.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;

namespace {

using testing_support::runVelmora;
using testing_support::writeTemp;

TEST(Simulator, MalformedScriptLinesStopWithTheirNumber) {
  struct Case {
    const char* script;
    const char* expect;
  };
  const Case cases[] = {
      {"at 1 press Up\n", "line 1: press expects Right, Left, Jump, Down or Punch"},
      {"# comment\n\nat x press Left\n", "line 3: frame must be a non-negative integer"},
      {"at 5 jump\n", "line 1: unknown command \"jump\""},
      {"at 5 set Nobody.field 1\n", "line 1: unknown field \"Nobody.field\""},
      {"at 5 touch 10 10 pressed\n", "touch expects X Y began|moved|ended"},
      {"at 5 wallclock 3\n", "wallclock expects +SECONDS"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.script);
    std::vector<app::ScriptCommand> cmds;
    std::string err;
    EXPECT_FALSE(app::parseScript(in, cmds, err)) << c.script;
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
  }
  fs::path s = writeTemp("bad.txt", "at 1 press Left\nat 2 swipe sideways\n");
  int status = 0;
  std::string out = runVelmora("--headless --memory-profile --frames 5 --script " + s.string(), &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("line 2: swipe expects up, down, left or right"), std::string::npos) << out;
  fs::remove(s);
}

TEST(Simulator, UnknownTraceFieldListsTheKnownOnes) {
  int status = 0;
  std::string out = runVelmora("--headless --memory-profile --frames 1 --trace Nope.nothing", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("unknown trace field \"Nope.nothing\"; known fields:"), std::string::npos) << out;
}

TEST(Simulator, SameSeedAndScriptGiveAByteIdenticalTrace) {
  fs::path s = writeTemp("det.txt",
                         "at 10 set PlayerController.startGame true\n"
                         "at 12 set PlayerController.playerLookBack true\n"
                         "at 200 swipe left\nat 260 swipe up\nat 320 press Right\n");
  std::string fields = "PlayerController.state,PlayerController.playerZ,PlayerController.lane,GameScript.currentRunningScore";
  std::string args = "--headless --memory-profile --level 1 --seed 7 --frames 900 --script " + s.string() + " --trace " + fields;
  int st1 = 0, st2 = 0;
  std::string a = runVelmora(args, &st1), b = runVelmora(args, &st2);
  ASSERT_EQ(st1, 0) << a.substr(0, 2000);
  EXPECT_EQ(st2, 0);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("{\"frame\":900,"), std::string::npos);
  fs::remove(s);
}

}  // namespace
