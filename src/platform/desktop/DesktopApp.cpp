#include "platform/desktop/DesktopApp.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/OutputFile.h"
#include "app/Simulator.h"
#include "engine/Audio.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/desktop/SoundSynth.h"

namespace desktop {

namespace {

// SDL_Quit after everything that uses SDL has gone.
struct SdlSession {
  ~SdlSession() { SDL_Quit(); }
};

// At most this many steps are caught up after a stall (a dragged window, a slow frame).
constexpr int kMaxCatchUp = 4;

}  // namespace

int run(const app::Options& o) {
  const bool shot = !o.screenshot.empty();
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
  app::SessionOutputs outputs;
  if (!outputs.open(o.logFile, o.recordFile, err)) {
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
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0 &&
      SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "velmora: cannot start SDL: " << SDL_GetError() << "\n";
    return 1;
  }
  // Sounds are made between the first frames rather than before the first one.
  audio.open(soundNamesInData(o.dataDir), static_cast<float>(engine::Settings::num("master_volume")), !shot);
  rt.setAudio(&audio);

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
    if ((f == 1 && !script.apply(0, eng, nullptr, err, rec)) || !script.apply(f, eng, nullptr, err, rec)) {
      std::cerr << "velmora: " << o.scriptFile << ": " << err << "\n";
      rc = 2;
      running = false;
      return;
    }
    eng.frame();
    ++steps;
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
    while (running) {
      const double t = win.now();
      if (t - due > kMaxCatchUp * dt) due = t - kMaxCatchUp * dt;
      while (running && t >= due) {
        due += dt;
        step();
        if (o.frames >= 0 && steps >= o.frames) running = false;
      }
      if (!running) break;
      if (steps != drawn) {
        drawn = steps;
        win.draw(eng.scene(), 0);
        win.present();
        audio.prepareNext();
      }
      const double wait = due - win.now();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
  }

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
