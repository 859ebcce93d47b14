// The ghost: a replay's runner played in a worker copy of the game beside the player's run,
// matched by run steps, with its lead in the HUD; a broken worker costs the ghost, not the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "app/App.h"
#include "app/GhostLink.h"
#include "app/GhostRace.h"
#include "app/ReplayFile.h"
#include "app/ReplayPlay.h"
#include "app/Simulator.h"
#include "services/Ghost.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A run on seed `seed` with these inputs after PLAY (pressed at frame `play`), kept as a replay.
fs::path recordRun(const std::string& name, int seed, const std::string& inputs, long frames = 2500, int play = 5) {
  const fs::path script = writeTemp(name + ".txt", "at 1 set GameScript.isTutorialOn false\nat " + std::to_string(play) +
                                                       " click PlayButton\n" + inputs);
  const fs::path file = tempPath(name + ".vrp");
  int st = -1;
  runVelmora("--headless --memory-profile --level 1 --seed " + std::to_string(seed) + " --frames " +
                 std::to_string(frames) + " --script " + script.string() + " --save-replay " + file.string(),
             &st);
  EXPECT_EQ(st, 0);
  fs::remove(script);
  return file;
}

TEST(Ghost, LeadReadsAsTheHudShowsIt) {
  const std::pair<int, const char*> cases[] = {{12, "+12 m"}, {-5, "\u22125 m"}, {0, "0 m"}, {1, "+1 m"}, {-1234, "\u22121234 m"}};
  for (const auto& [m, text] : cases) EXPECT_EQ(velmora::Ghost::formatLead(m), text) << m;
  // Whole metres towards zero: 9.9 units either way is still level.
  velmora::Ghost::showStep(109.9, 100);
  EXPECT_EQ(velmora::Ghost::lead, 0);
  velmora::Ghost::showStep(100, 125);
  EXPECT_EQ(velmora::Ghost::leadText, "\u22122 m");
  velmora::Ghost::lead = 0;
  velmora::Ghost::leadText.clear();
  velmora::Ghost::shown = false;
}

// The worker's stream is the replay's own run: the same inputs played beside it stay level with
// it at every run step, and the player's run is exactly what it is without a ghost. PLAY is
// pressed in the first step, as every replay of the window has it.
TEST(Ghost, TheSameRunBesideItsGhostStaysLevelAndUnchanged) {
  const std::string inputs = "at 250 swipe left\nat 330 swipe up\nat 520 swipe right\n";
  const fs::path ghost = recordRun("ghost-same", 5, inputs, 2500, 1);
  const fs::path script = writeTemp("ghost-same-player.txt", "at 1 set GameScript.isTutorialOn false\nat 1 click PlayButton\n" + inputs);
  auto play = [&](const std::string& extra) {
    return traceLines(runVelmora("--headless --memory-profile --level 1 --seed 5 --frames 1100 --script " + script.string() +
                                 extra + " --trace PlayerController.playerZ,PlayerController.playerX,PlayerController.state,"
                                         "Ghost.running,Ghost.shown,Ghost.lead,Ghost.leadText,GameScript.currentDistanceTravelled,"
                                         "Ghost.position"));
  };
  const auto with = play(" --ghost " + ghost.string()), without = play("");
  ASSERT_EQ(with.size(), 1100u);
  ASSERT_EQ(without.size(), 1100u);
  int shown = 0;
  for (size_t i = 0; i < with.size(); ++i) {
    for (const char* k : {"PlayerController.playerZ", "PlayerController.playerX", "PlayerController.state",
                          "GameScript.currentDistanceTravelled"})
      ASSERT_EQ(with[i][k], without[i][k]) << "frame " << i + 1 << " " << k;
    EXPECT_FALSE(without[i]["Ghost.running"].get<bool>());
    if (!with[i]["Ghost.running"].get<bool>()) continue;
    EXPECT_EQ(with[i]["Ghost.lead"], 0) << "frame " << i + 1;
    EXPECT_EQ(with[i]["Ghost.leadText"], "0 m");
    if (!with[i]["Ghost.shown"].get<bool>()) continue;
    ++shown;
    // Its runner where the player's run put the player, lane changes and all (the player's
    // traced z is its model's of the step before while the crash's fall moves it: a step at
    // running speed is 4.5 units or more).
    EXPECT_NEAR(with[i]["Ghost.position"][0].get<double>(), with[i]["PlayerController.playerX"].get<double>(), 1e-6)
        << "frame " << i + 1;
    EXPECT_NEAR(with[i]["Ghost.position"][2].get<double>(), with[i]["PlayerController.playerZ"].get<double>(), 0.5)
        << "frame " << i + 1;
  }
  EXPECT_GT(shown, 500);  // the run, up to its capture
  fs::remove(script);
  fs::remove(ghost);
}

TEST(Ghost, AGhostOnAnotherStreetOrThatCannotBePlayedGivesNoGhost) {
  const fs::path ghost = recordRun("ghost-street", 5, "");
  const fs::path damaged = writeTemp("ghost-damaged.vrp", "not a replay");
  const fs::path script = writeTemp("ghost-street-player.txt", "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\n");
  const struct {
    std::string args, status, notice;
  } cases[] = {
      {"--daily 2027-01-02 --ghost " + ghost.string(),
       "no ghost: " + ghost.string() + ": its run was on another street than the day's", "No ghost: another street"},
      {"--ghost " + damaged.string(), "no ghost: " + damaged.string() + ": ", "No ghost: replay unreadable"},
  };
  for (const auto& c : cases) {
    const auto lines = traceLines(runVelmora("--headless --memory-profile --level 1 --frames 400 --script " + script.string() +
                                             " " + c.args + " --trace Ghost.running,Ghost.status,Ghost.notice,GameScript.currentDistanceTravelled"));
    ASSERT_EQ(lines.size(), 400u) << c.args;
    EXPECT_FALSE(lines.back()["Ghost.running"].get<bool>()) << c.args;
    EXPECT_EQ(lines.back()["Ghost.status"].get<std::string>().rfind(c.status, 0), 0u) << lines.back()["Ghost.status"];
    EXPECT_EQ(lines.back()["Ghost.notice"], c.notice);
    EXPECT_GT(lines.back()["GameScript.currentDistanceTravelled"].get<int>(), 10) << "the run goes on";
  }
  fs::remove(ghost);
  fs::remove(damaged);
  fs::remove(script);
}

// Workers that die, stop answering or write nonsense: the link turns broken (or simply has no
// sample yet) and never waits past what it is given.
TEST(Ghost, ABrokenWorkerBreaksTheLinkNotTheGame) {
  auto worker = [](const std::string& name, const std::string& body) {
    const fs::path p = writeTemp(name, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
    return p;
  };
  std::string longLine(400, 'x');
  const struct {
    std::string name, body, problem;  // problem "" : no sample, not broken
  } cases[] = {
      {"gw-dies.sh", "exit 3\n", "stopped before its run was over"},
      {"gw-nonsense.sh", "echo 'g 1 5'\necho 'hello there'\n", "not a ghost's stream"},
      {"gw-long.sh", "echo 'g 1 5'\necho " + longLine + "\n", "longer than"},
      {"gw-skips.sh", "echo 'g 1 5'\necho 's 3 0 0 0 0 1 0 0 0 tovan - 0 0 1 1 1 1'\nsleep 5\n", "skipped"},
      {"gw-silent.sh", "sleep 30\n", ""},
  };
  for (const auto& c : cases) {
    const fs::path w = worker(c.name, c.body);
    app::ghost::Link link;
    std::string err;
    ASSERT_TRUE(link.open(w.string(), "x.vrp", "data", err)) << err;
    link.seed(0.5);
    const app::ghost::Sample* s = link.sampleFor(0, 0.5);
    EXPECT_EQ(s, nullptr) << c.name;
    if (c.problem.empty()) {
      EXPECT_FALSE(link.broken()) << c.name;
    } else {
      EXPECT_NE(link.problem().find(c.problem), std::string::npos) << c.name << ": " << link.problem();
      EXPECT_FALSE(link.isOpen()) << c.name;
    }
    link.close();  // a silent worker is killed, not waited for
    fs::remove(w);
  }
  app::ghost::Link none;
  std::string err;
  EXPECT_FALSE(none.open("/nonexistent/velmora", "x.vrp", "data", err));
  EXPECT_FALSE(err.empty());
}

// A worker that starts and then says nothing: the run waits for it a bounded time, then goes on
// without a ghost, with the reason.
TEST(Ghost, ASilentWorkerIsGivenUpOnAndTheRunGoesOn) {
  const fs::path ghost = recordRun("ghost-silent", 1, "");
  const fs::path worker = writeTemp("gw-silent-game.sh", "#!/bin/sh\nsleep 60\n");
  ::chmod(worker.c_str(), 0755);
  const fs::path script = writeTemp("ghost-silent.txt", "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\n");
  const std::string saved = app::ghost::workerProgram;
  app::ghost::workerProgram = worker.string();
  app::Options o;
  std::string err;
  ASSERT_TRUE(app::parseOptions({"--headless", "--memory-profile", "--level", "1", "--frames", "300", "--script",
                                 script.string(), "--ghost", ghost.string(),
                                 "--trace", "Ghost.running,Ghost.status,GameScript.currentDistanceTravelled"},
                                o, err))
      << err;
  std::ostringstream out, errs;
  EXPECT_EQ(app::runHeadless(o, out, errs), 0) << errs.str();
  app::ghost::workerProgram = saved;
  const auto lines = traceLines(out.str());
  ASSERT_EQ(lines.size(), 300u);
  EXPECT_FALSE(lines.back()["Ghost.running"].get<bool>());
  EXPECT_EQ(lines.back()["Ghost.status"], "no ghost: the ghost's worker did not answer for 5 s");
  EXPECT_GT(lines.back()["GameScript.currentDistanceTravelled"].get<int>(), 10);
  fs::remove(ghost);
  fs::remove(worker);
  fs::remove(script);
}

// RACE THIS RUN on the results page: the next run is on the raced replay's street, whatever the
// session would have laid, races it, and is still a replay the server verifies.
TEST(Ghost, RaceThisRunPlaysTheReplaysStreetAndStillVerifies) {
  const fs::path dir = tempPath("ghost-race-runs");
  fs::remove_all(dir);
  const fs::path script = writeTemp("ghost-race.txt",
                                    "at 1 set GameScript.isTutorialOn false\n"
                                    "at 4 seed 7\n"
                                    "at 5 click PlayButton\n"
                                    "at 1900 seed 3\n"  // the street the next run would have had
                                    "at 2000 click ResultRaceButton\n"
                                    "at 2060 swipe left\n");
  const auto lines = traceLines(runVelmora("--headless --memory-profile --level 1 --frames 3800 --replays " + dir.string() +
                                           " --script " + script.string() + " --trace Ghost.running,Ghost.status,Ghost.lead"));
  ASSERT_EQ(lines.size(), 3800u);
  std::vector<fs::path> runs;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("run-", 0) == 0) runs.push_back(e.path());
  std::sort(runs.begin(), runs.end());
  ASSERT_EQ(runs.size(), 2u);
  app::replay::Replay first, second;
  ASSERT_TRUE(app::replay::readFile(runs[0].string(), first).ok);
  ASSERT_TRUE(app::replay::readFile(runs[1].string(), second).ok);
  EXPECT_EQ(app::replay::runSeedOf(first), 7u);
  EXPECT_EQ(app::replay::runSeedOf(second), 7u);
  EXPECT_EQ(lines[2200]["Ghost.status"], "racing " + runs[0].string());
  EXPECT_TRUE(lines[2200]["Ghost.running"].get<bool>());
  int st = -1;
  const std::string verdict = runVelmora("replay verify " + runs[1].string(), &st);
  EXPECT_EQ(st, 0) << verdict;
  EXPECT_NE(verdict.find("\"verified\""), std::string::npos) << verdict;
  fs::remove_all(dir);
  fs::remove(script);
}

// A daily run races the player's best run of that day, kept when a daily run beats it.
TEST(Ghost, TheBestDailyRunIsTheDaysGhost) {
  const fs::path dir = tempPath("ghost-daily-runs");
  fs::remove_all(dir);
  const fs::path script = writeTemp("ghost-daily.txt", "at 1 set GameScript.isTutorialOn false\nat 5 click PlayButton\n");
  auto run = [&] {
    return traceLines(runVelmora("--headless --memory-profile --level 1 --daily 2027-01-02 --frames 1200 --replays " +
                                 dir.string() + " --script " + script.string() + " --trace Ghost.running,Ghost.status,Ghost.lead"));
  };
  const auto first = run();
  ASSERT_EQ(first.size(), 1200u);
  EXPECT_FALSE(first[100]["Ghost.running"].get<bool>());
  EXPECT_EQ(first[100]["Ghost.status"], "no ghost yet: your best daily run of 2027-01-02 becomes it");
  const fs::path best = dir / "daily-2027-01-02.vrp";
  ASSERT_TRUE(fs::exists(best));
  const auto second = run();
  EXPECT_TRUE(second[100]["Ghost.running"].get<bool>());
  EXPECT_EQ(second[100]["Ghost.status"], "ghost " + best.string());
  EXPECT_EQ(second[100]["Ghost.lead"], 0);
  fs::remove_all(dir);
  fs::remove(script);
}

}  // namespace
