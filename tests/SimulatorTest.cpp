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

// Scripts are refused in two ways here: each case goes straight through app::parseScript, which
// must return false with a message, and a few are then written to a file and given to the whole
// program through runVelmora, which must exit with status 2. The tests after that run the program
// for the other outcomes: numbers inside their ranges, an unknown trace field and two runs with
// the same arguments. Scripts reach the program as temporary files that each test removes again.
TEST(Simulator, MalformedScriptLinesStopWithTheirNumber) {
  struct Case {
    std::string script;
    // Searched for anywhere in the message, so a case may leave out the "line N: " prefix when the
    // number is not its point.
    std::string expect;
  };
  // Comment and blank lines count towards the line number: the second script has its fault in the
  // third line and must say so. The sizes differ on purpose: 1e39 fits a double but not a float,
  // 1e309 fits neither, and 99999999999 is too big for a 32-bit integer.
  const Case cases[] = {
      {"at 1 press Up\n", "line 1: press expects Right, Left, Jump, Down, Punch or Select"},
      {"# comment\n\nat x press Left\n", "line 3: frame must be a non-negative integer"},
      {"at 5 jump\n", "line 1: unknown command \"jump\""},
      {"at 5 set Nobody.field 1\n", "line 1: unknown field \"Nobody.field\""},
      {"at 5 touch 10 10 pressed\n", "touch expects X Y began|moved|ended"},
      {"at 5 wallclock 3\n", "wallclock expects +SECONDS"},
      // Numbers beyond what the value feeds, and ones that are no number at all.
      {"at 3 touch 1e39 5 began\n", "line 1: touch X must be a number from -100000 to 100000, got \"1e39\""},
      {"at 3 touch 5 -nan began\n", "line 1: touch Y must be a number"},
      {"at 3 tilt 1e309 0 0\n", "line 1: tilt X must be a number from -100 to 100"},
      {"at 3 tilt 0 0 inf\n", "line 1: tilt Z must be a number"},
      {"\nat 3 wallclock +1e309\n", "line 2: wallclock seconds must be a number from 0 to 1000000"},
      {"at 3 wallclock +-1\n", "wallclock seconds must be a number"},
      {"at 99999999999999999999 back\n", "line 1: frame must be a non-negative integer"},
      {"at 1e3 back\n", "line 1: frame must be a non-negative integer"},
      {"at 3 set GameScript.gameSpeed nan\n", "line 1: cannot set GameScript.gameSpeed to \"nan\""},
      {"at 3 set GameScript.gameSpeed 1e39\n", "cannot set GameScript.gameSpeed"},
      {"at 3 set GameScript.totalCoins 99999999999\n", "cannot set GameScript.totalCoins to \"99999999999\": outside"},
      {"at 3 set PlayerController.lane 7\n", "cannot set PlayerController.lane to \"7\": unknown enum value"},
      {"at 3 click Play\nat 4 " + std::string(5000000, 'x') + "\n", "line 2: longer than 1000 characters"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.script);
    std::vector<app::ScriptCommand> cmds;
    std::string err;
    // Only the start of the script is printed on failure, since one case holds a line of five
    // million characters.
    EXPECT_FALSE(app::parseScript(in, cmds, err)) << c.script.substr(0, 100);
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    // The overlong line is the hard case: its message must not carry the line along.
    EXPECT_LT(err.size(), 200u) << "a message quotes at most a short piece of the line";
  }
  // From outside, each number that once aborted the program is a refusal with exit status 2.
  for (const char* line : {"at 3 touch 1e39 5 began", "at 3 tilt 1e309 0 0", "at 3 wallclock +1e309"}) {
    // The file name matters, as the program puts it in front of the parser's message and the check
    // below looks for both together.
    fs::path s = writeTemp("range.txt", std::string(line) + "\n");
    int status = 0;
    std::string out = runVelmora("--headless --memory-profile --frames 5 --script " + s.string(), &status);
    EXPECT_EQ(status, 2) << line << "\n" << out;
    EXPECT_NE(out.find("range.txt: line 1: "), std::string::npos) << out;
    fs::remove(s);
  }
  fs::path s = writeTemp("bad.txt", "at 1 press Left\nat 2 swipe sideways\n");
  int status = 0;
  std::string out = runVelmora("--headless --memory-profile --frames 5 --script " + s.string(), &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("line 2: swipe expects up, down, left or right"), std::string::npos) << out;
  fs::remove(s);
}

// The accepting side of the limits. 1e-45 and 1e-320 are so close to zero that they are subnormal
// as a float and as a double, and must not be taken for range errors. Tilt at -100 and 100 and a
// wall clock step of 1000000 sit exactly on their limits, which are allowed.
TEST(Simulator, TinyAndLargeNumbersWithinTheirRangesRun) {
  fs::path s = writeTemp("tiny.txt",
                         "at 3 touch 1e-45 5 began\nat 4 touch 99999 -99999 ended\nat 5 tilt 1e-320 -100 100\n"
                         "at 6 wallclock +1000000\nat 7 wallclock +0.000001\n");
  int status = 0;
  // Ten frames, so that the commands at frames 3 to 7 all come due during the run.
  std::string out = runVelmora("--headless --memory-profile --frames 10 --script " + s.string(), &status);
  EXPECT_EQ(status, 0) << out;
  fs::remove(s);
}

// No script is involved: a bad trace name alone ends the program with the same status 2, and the
// message goes on to list the valid names.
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
  // One argument string serves both runs, so seed, level, script and traced fields cannot differ
  // between them.
  std::string args = "--headless --memory-profile --level 1 --seed 7 --frames 900 --script " + s.string() + " --trace " + fields;
  int st1 = 0, st2 = 0;
  std::string a = runVelmora(args, &st1), b = runVelmora(args, &st2);
  // The trace is cut to 2000 characters in the failure message, as 900 frames of it would bury the
  // cause.
  ASSERT_EQ(st1, 0) << a.substr(0, 2000);
  EXPECT_EQ(st2, 0);
  EXPECT_EQ(a, b);
  // Two equal but empty or broken-off outputs would pass the comparison, so the last frame must be
  // there too.
  EXPECT_NE(a.find("{\"frame\":900,"), std::string::npos);
  fs::remove(s);
}

}  // namespace
