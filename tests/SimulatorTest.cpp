// The headless simulator from outside: script errors and byte-identical traces for a seed.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    std::string script;
    // A fragment to be found somewhere in the message, so a case may leave out the line prefix or
    // the tail it does not care about.
    std::string expect;
  };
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
      {"at 1000000001 back\n", "line 1: frame must be a non-negative integer up to 1000000000, got \"1000000001\""},
      {"at 3 set GameScript.gameSpeed nan\n", "line 1: cannot set GameScript.gameSpeed to \"nan\""},
      {"at 3 set GameScript.gameSpeed 1e39\n", "cannot set GameScript.gameSpeed"},
      {"at 3 set GameScript.totalCoins 99999999999\n", "cannot set GameScript.totalCoins to \"99999999999\": outside"},
      {"at 3 set PlayerController.lane 7\n", "cannot set PlayerController.lane to \"7\": unknown enum value"},
      {"at 3 click Play\nat 4 " + std::string(5000000, 'x') + "\n", "line 2: longer than 1000 characters"},
  };
  for (const Case& c : cases) {
    // Stream, command list and error text are new for each case, so nothing left by one refusal
    // can satisfy the next.
    std::istringstream in(c.script);
    std::vector<app::ScriptCommand> cmds;
    std::string err;
    // Only the first 100 characters are printed on failure, because the last case's script holds
    // five million.
    EXPECT_FALSE(app::parseScript(in, cmds, err)) << c.script.substr(0, 100);
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    // Holds for the five-million-character line too: a message that echoed its input whole would
    // fail here.
    EXPECT_LT(err.size(), 200u) << "a message quotes at most a short piece of the line";
  }
  // From outside, each number that once aborted the program is a refusal with exit status 2.
  for (const char* line : {"at 3 touch 1e39 5 began", "at 3 tilt 1e309 0 0", "at 3 wallclock +1e309"}) {
    // The file's name matters, since the program is expected to put it in front of the parser's
    // own line number.
    fs::path s = writeTemp("range.txt", std::string(line) + "\n");
    int status = 0;
    std::string out = runVelmora("--headless --memory-profile --frames 5 --script " + s.string(), &status);
    EXPECT_EQ(status, 2) << line << "\n" << out;
    EXPECT_NE(out.find("range.txt: line 1: "), std::string::npos) << out;
    fs::remove(s);
  }
  // The first line is valid, so the number in the message has to come from the second.
  fs::path s = writeTemp("bad.txt", "at 1 press Left\nat 2 swipe sideways\n");
  int status = 0;
  std::string out = runVelmora("--headless --memory-profile --frames 5 --script " + s.string(), &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("line 2: swipe expects up, down, left or right"), std::string::npos) << out;
  fs::remove(s);
}

// The counterpart of the refusals: 1e-45 and 1e-320 lie below the smallest normal float and
// double, so a conversion that treats underflow as out of range would reject them. The other
// values sit at or just inside their limits, such as 100 for tilt and 1000000 for the wallclock.
TEST(Simulator, TinyAndLargeNumbersWithinTheirRangesRun) {
  fs::path s = writeTemp("tiny.txt",
                         "at 3 touch 1e-45 5 began\nat 4 touch 99999 -99999 ended\nat 5 tilt 1e-320 -100 100\n"
                         "at 6 wallclock +1000000\nat 7 wallclock +0.000001\nat 1000000000 back\n");
  int status = 0;
  // Ten frames are enough, because the command at frame 1000000000 only has to be accepted, not
  // reached.
  std::string out = runVelmora("--headless --memory-profile --frames 10 --script " + s.string(), &status);
  EXPECT_EQ(status, 0) << out;
  fs::remove(s);
}

// Where a session's output would be lost, the start is refused by name before the first frame.
TEST(Simulator, OutputPathsThatCannotBeWrittenStopTheStart) {
  const fs::path dir = testing_support::tempPath("outdir");
  fs::create_directories(dir);
  // A valid script for every case, so that a refusal can only come from the arguments added to it.
  const fs::path script = writeTemp("out-script.txt", "at 2 back\n");
  const fs::path fifo = dir / "fifo";
  // An assertion, because without the FIFO its cases would open an ordinary path instead. Mode
  // 0600 lets the owner read and write, which rules out a permission error as the reason for the
  // refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string args, expect;
    int status;
  };
  // Paths are chosen for the error the system gives: a directory, a missing parent and /dev/full,
  // which opens normally and fails only when written to. The '' arguments rely on the shell to
  // turn them into empty ones.
  const Case cases[] = {
      {"--record " + dir.string(), "cannot write the recording " + dir.string() + ": Is a directory", 2},
      {"--record /nonexistent/x", "cannot write the recording /nonexistent/x: No such file or directory", 2},
      {"--record /dev/full", "cannot write the recording /dev/full: No space left on device", 2},
      {"--log /dev/full", "cannot write the log /dev/full: No space left on device", 2},
      {"--log " + dir.string(), "cannot write the log " + dir.string() + ": Is a directory", 2},
      {"--script " + dir.string(), "the script " + dir.string() + " is a directory, not a file", 2},
      {"--script /nonexistent/s.txt", "the script /nonexistent/s.txt cannot be read: No such file", 2},
      // A FIFO nobody reads would hold the start forever (the test's own timeout would end it).
      {"--record " + fifo.string(), "cannot write the recording " + fifo.string() + ": it is a FIFO that no program reads", 2},
      {"--log " + fifo.string(), "cannot write the log " + fifo.string() + ": it is a FIFO that no program reads", 2},
      // A replay is written whole at the end: its place is tried first.
      {"--save-replay /dev/full", "cannot write the replay /dev/full: No space left on device", 2},
      {"--save-replay " + dir.string(), "cannot write the replay " + dir.string() + ": Is a directory", 2},
      {"--save-replay " + fifo.string(), "cannot write the replay " + fifo.string() + ": it is a FIFO", 2},
      {"--replay " + script.string() + " --save-replay " + (dir / "again.vrp").string(),
       "--save-replay keeps a session that is played", 2},
      {"--script ''", "--script needs a path, not an empty text", 2},
      {"--record ''", "--record needs a path, not an empty text", 2},
      {"--size 540x960x1", "--size expects WIDTHxHEIGHT", 2},
      {"--size 540x960junk", "--size expects WIDTHxHEIGHT", 2},
  };
  for (const Case& c : cases) {
    int status = 0;
    // A start that hangs is ended by timeout after 60 seconds with status 124, which then fails
    // the status check. The case's arguments come last, so the --script cases give that option
    // twice and the expected message is about the second one.
    const std::string out = testing_support::runShell(
        "timeout 60 " + std::string(VELMORA_EXE) + " --headless --memory-profile --frames 5 --trace GameScript.gameSpeed " +
            "--script " + script.string() + " " + c.args,
        &status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.args << "\n" << out;
    // The trace option is what makes this check meaningful: each frame that ran would have printed
    // such a line.
    EXPECT_EQ(out.find("{\"frame\":"), std::string::npos) << c.args << ": no frame runs";
  }
  // A recording that is lost at the end (here: the file size limit) fails the run as well.
  std::string many;
  // Frames 2 to 199 give 198 lines, 3854 bytes in all, well over the single block that the limit
  // below allows.
  for (int f = 2; f < 200; ++f) many += "at " + std::to_string(f) + " tilt 0.5 0 0\n";
  const fs::path longScript = writeTemp("out-long.txt", many);
  const fs::path rec = dir / "rec.txt";
  int status = 0;
  // The file size limit is one block, 512 or 1024 bytes depending on the shell. Going over it
  // normally kills the process with SIGXFSZ; ignoring the signal, which exec preserves, turns that
  // into a failed write the program can report. With exec the status is the program's own.
  const std::string out = testing_support::runShell("ulimit -f 1; trap '' XFSZ; exec " + std::string(VELMORA_EXE) +
                                                        " --headless --memory-profile --frames 210 --script " +
                                                        longScript.string() + " --record " + rec.string(),
                                                    &status);
  // Status 1 and not 2: the arguments were fine and the failure came while running.
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cannot write the recording " + rec.string() + ": File too large"), std::string::npos) << out;
  fs::remove_all(dir);
  fs::remove(script);
  fs::remove(longScript);
}

// Too few open files is named as such at the start, not found later as a data folder that reads
// as empty; a soft limit the hard one lets rise is raised.
TEST(Simulator, ATightLimitOfOpenFilesIsNamed) {
  const std::string run = std::string(VELMORA_EXE) + " --headless --memory-profile --frames 2";
  int status = 0;
  // Without -S or -H, ulimit lowers the soft and the hard limit together, so the program cannot
  // raise its own back to the 64 it needs.
  std::string out = testing_support::runShell("ulimit -n 12; exec " + run, &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("too many open files (EMFILE): the limit of open files (ulimit -n) is 12, and the game needs "
                     "at least 64"),
            std::string::npos)
      << out;
  // Here only the soft limit drops to 12 and the hard one stays as it was, which leaves room to
  // raise it.
  out = testing_support::runShell("ulimit -S -n 12; exec " + run, &status);
  EXPECT_EQ(status, 0) << out;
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
  // State, position, lane and score together, so that a difference in movement or in scoring shows
  // up in the text.
  std::string fields = "PlayerController.state,PlayerController.playerZ,PlayerController.lane,GameScript.currentRunningScore";
  std::string args = "--headless --memory-profile --level 1 --seed 7 --frames 900 --script " + s.string() + " --trace " + fields;
  int st1 = 0, st2 = 0;
  // Two separate processes, so no state in memory carries over from the first run to the second.
  std::string a = runVelmora(args, &st1), b = runVelmora(args, &st2);
  // Comes before the comparison, since two runs failing with the same message would also be equal.
  ASSERT_EQ(st1, 0) << a.substr(0, 2000);
  EXPECT_EQ(st2, 0);
  EXPECT_EQ(a, b);
  // Shows that the trace reaches the last frame, so the equality covers the whole run and not two
  // equally short outputs.
  EXPECT_NE(a.find("{\"frame\":900,"), std::string::npos);
  fs::remove(s);
}

}  // namespace
