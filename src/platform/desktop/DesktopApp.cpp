#include "platform/desktop/DesktopApp.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/GhostRace.h"
#include "app/OutputFile.h"
#include "app/ReplayPlay.h"
#include "app/ReplayRecorder.h"
#include "app/Simulator.h"
#include "engine/Audio.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "platform/desktop/ReplayWatch.h"
#include "runner/PlayerController.h"
#include "services/DailyRun.h"
#include "services/Ghost.h"
#include "services/ReplayViewer.h"
#include "shared/DailyRun.h"
#include "screens/MainMenuButtonsManager.h"
#include "track/GameScript.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/ProgramCache.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/desktop/SoundSynth.h"

namespace desktop {

namespace {

// WATCH REPLAY: this program again, in a window of its own, playing the replay.
bool openReplayWindow(const std::string& file) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char* argv[] = {exe, const_cast<char*>("--replay"), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

// For timing a launch from outside: with VELMORA_FIRST_FRAME_FD naming an open descriptor, one
// byte is written to it once the first frame is on screen (the driver has finished it). The
// descriptor is closed and the variable dropped then, so that no window this one opens tells too.
void tellFirstFrame() {
  const char* fd = std::getenv("VELMORA_FIRST_FRAME_FD");
  if (!fd || !*fd) return;
  char* end = nullptr;
  const long n = std::strtol(fd, &end, 10);
  const bool valid = !*end && n > STDERR_FILENO && n <= 1024;
  unsetenv("VELMORA_FIRST_FRAME_FD");
  if (!valid) return;
  glFinish();
  const char one = 1;
  if (write(static_cast<int>(n), &one, 1) != 1) {
    // Nobody is listening any more: nothing to tell.
  }
  close(static_cast<int>(n));
}

}  // namespace

void showGhost(Renderer& renderer) {
  using velmora::Ghost;
  Renderer::GhostLook g;
  g.on = Ghost::running && Ghost::shown;
  if (g.on) {
    g.position = Ghost::position;
    g.rotation = Ghost::rotation;
    g.model = Ghost::model;
    g.clip = Ghost::clip;
    g.clipTime = Ghost::clipTime;
    g.clipLength = Ghost::clipLength;
    g.colour = glm::vec3(Ghost::colour);
  }
  renderer.setGhost(g);
}

namespace {

// At most this many steps are caught up after a stall (a dragged window, a slow frame).
constexpr int kMaxCatchUp = 4;
// The game's wall clock follows the steps; when real time has run this far ahead (a stall, a
// suspended machine) it is moved on, and the move is kept in the replay like any input.
constexpr double kClockSlack = 0.25;

}  // namespace

int run(const app::Options& given) {
  if (!given.replayFile.empty()) return watchReplay(given);
  app::Options o = given;
  const bool shot = !o.screenshot.empty();
  // A player's session keeps its runs as replays; a screenshot is a tool's run and keeps none.
  const bool keepRuns = !shot;
  o.steppedClock = keepRuns;
  if (shot) {
    // Screenshots need no display and make no sound, unless the caller chose drivers.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  std::vector<app::ScriptCommand> cmds;
  std::string err;
  if (!o.scriptFile.empty() && !app::loadScript(o.scriptFile, cmds, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 2;
  }
  if (shot && !o.saveReplay.empty()) {
    // A screenshot's steps follow no clock a replay could keep: it is a picture, not a session.
    std::cerr << "velmora: --save-replay is not taken with --screenshot (use --headless --save-replay)\n";
    return 2;
  }
  app::SessionOutputs outputs;
  if (!outputs.open(o.logFile, o.recordFile, err) ||
      (!o.screenshot.empty() && !app::probeOutput(o.screenshot, "screenshot", err)) ||
      (!o.saveReplay.empty() && !app::probeOutput(o.saveReplay, "replay", err))) {
    std::cerr << "velmora: " << err << "\n";
    return 2;
  }

  SdlSession sdl;
  SdlAudio audio;
  app::Runtime rt;
  if (!rt.init(o, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 1;
  }
  // Gamepads are looked for once the first frame is shown (SDL then reports those plugged in).
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "velmora: cannot start SDL: " << SDL_GetError() << "\n";
    return 1;
  }
  // Sounds are made between the first frames rather than before the first one; the data's
  // sound names are read then too.
  audio.open(shot ? soundNamesInData(o.dataDir) : std::vector<std::string>(),
             static_cast<float>(engine::Settings::num("master_volume")), !shot);
  rt.setAudio(&audio);

  ProgramCache::useFolder(ProgramCache::defaultFolder());
  WindowConfig cfg;
  cfg.width = o.width > 0 ? o.width : static_cast<int>(engine::Settings::num("window_width"));
  cfg.height = o.height > 0 ? o.height : static_cast<int>(engine::Settings::num("window_height"));
  cfg.fullscreen = !shot && engine::Settings::flag("fullscreen");
  DesktopWindow win;
  if (!win.create(cfg, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 1;
  }
  std::vector<std::string> recorded;
  std::vector<std::string>* rec = outputs.recording() ? &recorded : nullptr;
  engine::Engine& eng = rt.engine();
  eng.setFreshSeeds(!o.seedGiven);
  win.attach(&eng, rec);

  engine::LoadErrors errors;
  if (!eng.boot(o.level, errors)) {
    std::cerr << "velmora: the game data has problems:\n" << errors.joined();
    return 1;
  }
  win.publishScreen();  // boot restored the input statics

  app::replay::Recorder recorder(keepRuns ? app::replay::keptRunsDir(o) : std::string());
  if (keepRuns) app::replay::Recorder::recoverUnfinished(app::replay::keptRunsDir(o));
  platform::ScriptedWallClock* clock = rt.scriptedClock();
  const double clockStart = clock ? clock->total() : 0, realStart = win.now();
  long bootStep = 0;  // steps taken before the game's last boot
  uint64_t lastSeed = eng.seed();
  std::vector<std::string> lines;  // this step's inputs, for the replay
  int runsSeen = 0;
  auto beginSession = [&](int level) {
    lastSeed = eng.seed();
    runsSeen = 0;
    recorder.begin(app::replay::sessionHeader(o.dataDir, level, eng.seed(), engine::Input::screenWidth(),
                                              engine::Input::screenHeight(), engine::Input::dpi(), clock->total()));
    std::vector<std::string> daily;
    app::replay::queueDailyStreet(o, daily);
    for (const auto& l : daily) win.recordLine(l.substr(5));  // "at 0 seed N" without its frame
  };
  if (keepRuns) beginSession(o.level);
  // A screenshot waits for the ghost's step, so that its picture is the same every time; the
  // window never waits (a step whose sample has not come shows no ghost).
  app::ghost::Race race(o, shot ? 10.0 : 0.0, keepRuns ? app::replay::keptRunsDir(o) : std::string());
  auto takeGhostLines = [&] {
    for (const auto& l : race.lines()) win.recordLine(l);
    race.lines().clear();
  };
  race.booted();
  takeGhostLines();
  struct OpenerReset {
    ~OpenerReset() { velmora::ReplayViewer::opener = nullptr; }
  } openerReset;
  if (!shot) velmora::ReplayViewer::opener = openReplayWindow;
  bool freshBoot = false;

  app::ScriptPlayer script(std::move(cmds));
  const engine::Scene* scene = &eng.scene();
  bool listenerOn = engine::AudioListener::enabled;
  float listenerVolume = engine::AudioListener::volume;
  int rc = 0;
  long steps = 0;
  bool running = true;

  // One fixed step: fresh input, events, script, the game.
  auto step = [&]() {
    const long f = steps + 1;
    engine::Input::beginFrame();
    win.setStep(f);
    if (!win.pumpEvents()) running = false;
    win.publishScreen();
    std::vector<std::string> scripted;
    if ((f == 1 && !script.apply(0, eng, clock, err, &scripted)) || !script.apply(f, eng, clock, err, &scripted)) {
      std::cerr << "velmora: " << o.scriptFile << ": " << err << "\n";
      rc = 2;
      running = false;
      return;
    }
    if (rec) rec->insert(rec->end(), scripted.begin(), scripted.end());
    lines.insert(lines.end(), scripted.begin(), scripted.end());
    if (keepRuns && clock) {
      // Real time ahead of the steps: the game's clock catches up, as a replay will.
      const double ahead = (clockStart + (win.now() - realStart)) - clock->total();
      if (ahead > kClockSlack) {
        char b[40];
        std::snprintf(b, sizeof b, "wallclock +%.17g", ahead);
        clock->advance(ahead);
        win.recordLine(b);
      }
    }
    if (keepRuns && !freshBoot &&
        (velmora::PlayerController::startGame || velmora::MainMenuButtonsManager::playWhenReady)) {
      // A run from the menu starts on a freshly booted game level, so that its replay holds
      // that run alone: the same play button is pressed on the new level in its first step.
      engine::LoadErrors bootErrors;
      race.takeRequest();  // RACE THIS RUN: its street and ghost go with the new boot
      const bool tutorial = velmora::GameScript::isTutorialOn;  // the menu's switch lives in the game, not the profile
      const std::string dailyDay = velmora::DailyRun::day;      // the daily page's PLAY, or PLAY AGAIN after it
      recorder.close();
      if (!eng.boot(1, bootErrors)) {
        std::cerr << "velmora: the game data has problems:\n" << bootErrors.joined();
        rc = 1;
        running = false;
        return;
      }
      bootStep = steps;
      freshBoot = true;
      engine::Input::beginFrame();
      win.publishScreen();
      win.takeLines(lines);
      lines.clear();
      beginSession(1);
      race.booted();
      takeGhostLines();
      std::string why;
      if (velmora::GameScript::isTutorialOn != tutorial) {
        const char* sw = tutorial ? "TutOffButton" : "TutOnButton";
        if (engine::UI::clickByName(eng.scene(), sw, why)) win.recordLine(std::string("click ") + sw);
      }
      if (engine::UI::clickByName(eng.scene(), "PlayButton", why)) win.recordLine("click PlayButton");
      if (!dailyDay.empty() && !velmora::DailyRun::wholeSession) {
        // The menu's PLAY starts a normal run: the day's street goes with it as its input.
        velmora::DailyRun::begin(dailyDay);
        const uint64_t seed = shared::dailySeed(*shared::parseDay(dailyDay));
        engine::Engine::queueRunSeed(seed);
        win.recordLine("seed " + std::to_string(seed));
      }
    } else {
      freshBoot = false;
    }
    eng.frame();
    ++steps;
    if (clock) clock->advance(engine::Time::kStep);
    if (uint64_t chosen = 0; velmora::DailyRun::takeChosenStreet(chosen) && keepRuns)
      win.recordLine("seed " + std::to_string(chosen));  // the daily page's street, for any day's replay
    if (keepRuns) {
      if (eng.seed() != lastSeed) {  // a run's street, drawn at its start
        lastSeed = eng.seed();
        win.recordLine("seed " + std::to_string(lastSeed));
      }
      win.takeLines(lines);
      recorder.take(lines, steps - bootStep);
      recorder.afterFrame(steps - bootStep);
      recorder.publish();
      if (velmora::PlayerController::runsStarted != runsSeen) {
        runsSeen = velmora::PlayerController::runsStarted;
        std::vector<std::string> daily;
        app::replay::queueDailyStreet(o, daily);  // for a run restarted from the pause page
        for (const auto& l : daily) win.recordLine(l.substr(5));
      }
    }
    race.afterFrame();
    takeGhostLines();
    if (&eng.scene() != scene) {  // a new level: the old level's sounds have no source any more
      scene = &eng.scene();
      audio.haltAll();
    }
    if (engine::AudioListener::enabled != listenerOn || engine::AudioListener::volume != listenerVolume) {
      listenerOn = engine::AudioListener::enabled;
      listenerVolume = engine::AudioListener::volume;
      audio.setListener(listenerOn, listenerVolume);
    }
    if (eng.quitRequested()) {
      if (!eng.fatalError().empty()) {
        std::cerr << "velmora: " << eng.fatalError() << "\n";
        rc = 1;
      }
      running = false;
    }
  };

  if (shot) {
    // Deterministic: exactly N steps, then one frame drawn and saved.
    const long n = o.frames >= 0 ? o.frames : 1;
    while (running && steps < n) step();
    if (rc == 0) {
      showGhost(win.renderer());
      win.draw(eng.scene(), 0);
      if (!win.saveScreenshot(o.screenshot)) {
        std::cerr << "velmora: cannot write " << o.screenshot << "\n";
        rc = 1;
      }
      win.present();
    }
  } else {
    // Steps follow the wall clock at 60 a second; a picture is drawn once for each new step
    // (drawing again with nothing new only burns the processor), and between steps the loop
    // sleeps. With vsync the swap also waits for the display.
    const double dt = engine::Time::kStep;
    double due = win.now();  // when the next step is due
    long drawn = -1;
    bool shown = false;
    while (running) {
      const double t = win.now();
      if (t - due > kMaxCatchUp * dt) due = t - kMaxCatchUp * dt;
      // `--frames N` ends once the Nth step is on screen, so that a timed launch shows its frame.
      bool last = false;
      while (running && !last && t >= due) {
        due += dt;
        step();
        last = o.frames >= 0 && steps >= o.frames;
      }
      if (!running) break;
      if (steps != drawn) {
        drawn = steps;
        showGhost(win.renderer());
        win.draw(eng.scene(), 0);
        win.present();
        if (!shown) {
          shown = true;
          // What the first frame did not need starts once it is shown.
          tellFirstFrame();
          rt.startNetwork();
          if (!win.renderer().prepareWorld(err)) {
            std::cerr << "velmora: " << err << "\n";
            rc = 1;
            break;
          }
          (void)SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // without it: keys, mouse and touch
          audio.addSounds(soundNamesInData(o.dataDir));
        }
        if (last) break;
        audio.prepareNext();
      }
      const double wait = due - win.now();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
  }

  race.stop();
  recorder.close();
  if (!recorder.problem().empty()) std::cerr << "velmora: " << recorder.problem() << "\n";
  // Every run starts on a fresh boot, so the session since the last boot is the last run.
  if (std::string why; !o.saveReplay.empty() &&
                       !app::writeOutput(o.saveReplay, "replay", app::replay::encode(recorder.lastRun()), why)) {
    std::cerr << "velmora: " << why << "\n";
    if (rc == 0) rc = 1;
  }
  rt.finishAnalytics();
  if (std::string unsaved; !rt.finishProfile(unsaved)) {
    std::cerr << "velmora: " << unsaved << "\n";
    if (rc == 0) rc = 1;
  }
  if (std::string lost; !outputs.finish(recorded, lost)) {
    std::cerr << "velmora: " << lost << "\n";
    if (rc == 0) rc = 1;
  }
  return rc;
}

}  // namespace desktop
