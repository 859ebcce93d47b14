/*
 * Plays a loaded replay through the real engine and shows it in a window. Loading, runtime, audio
 * and window are set up in order, then the step lambda does all the playing: it feeds one frame's
 * recorded inputs, runs one engine frame and moves the scripted clock on by one fixed step. The
 * screenshot path, the undrawn lead-in and the paced window loop all go through it and share the
 * step count. It returns 2 when the replay cannot be loaded, 1 on later failures or when a step
 * ends the game, and 0 when the viewer leaves.
 */
#include "platform/desktop/ReplayWatch.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/ReplayPlay.h"
#include "engine/Audio.h"
#include "engine/Input.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/SdlAudio.h"
#include "platform/desktop/SoundSynth.h"

namespace desktop {

namespace {

std::string title(int speed, bool paused, bool ended) {
  std::string t = "Velmora - replay " + std::to_string(speed) + "x";
  if (ended) t += " (ended: Escape leaves)";
  else if (paused) t += " (paused)";
  return t;
}

}  // namespace

int watchReplay(const app::Options& given) {
  app::replay::Replay r;
  std::string err;
  app::Options o = given;
  if (o.dataDir.empty()) o.dataDir = VELMORA_DATA_DIR;
  if (!app::replay::loadForPlay(o.replayFile, o.dataDir, r, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 2;
  }
  app::replay::playbackOptions(r, o);
  // Set after playbackOptions so that they hold whatever the replay brought: a window is needed,
  // and game time must follow the steps, not the wall clock.
  o.headless = false;
  o.steppedClock = true;

  // Must be in the environment before SDL picks its drivers; the last argument 0 keeps a driver
  // the user has already chosen.
  if (!o.screenshot.empty()) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
  // Locals die in reverse order, so the runtime, which is given a pointer to audio, goes before
  // it.
  SdlSession sdl;
  SdlAudio audio;
  app::Runtime rt;
  if (!rt.init(o, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 1;
  }
  app::replay::applyHeader(r, rt);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "velmora: cannot start SDL: " << SDL_GetError() << "\n";
    return 1;
  }
  // The device waits for the first prepareNext(), made after a picture is shown; the screenshot
  // path never gets there and only keeps time.
  audio.open(soundNamesInData(o.dataDir), static_cast<float>(engine::Settings::num("master_volume")), true);
  rt.setAudio(&audio);
  WindowConfig cfg;
  // Drawn at the screen size it was played on, unless asked otherwise.
  cfg.width = o.width > 0 ? o.width : r.header.screenWidth;
  cfg.height = o.height > 0 ? o.height : r.header.screenHeight;
  DesktopWindow win;
  if (!win.create(cfg, err)) {
    std::cerr << "velmora: " << err << "\n";
    return 1;
  }
  engine::Engine& eng = rt.engine();
  win.attach(&eng, nullptr);
  engine::LoadErrors errors;
  if (!eng.boot(o.level, errors)) {
    std::cerr << "velmora: the game data has problems:\n" << errors.joined();
    return 1;
  }
  app::ScriptPlayer player(r.inputs);
  platform::ScriptedWallClock* clock = rt.scriptedClock();
  const long last = app::replay::framesOf(r);
  const engine::Scene* scene = &eng.scene();
  long steps = 0;
  // Frames count from 1, so the first step applies the inputs of frame 0 and then those of frame
  // 1.
  auto step = [&] {
    const long f = steps + 1;
    engine::Input::beginFrame();
    // The game sees the screen the run was played on, whatever the window's size now.
    engine::Input::setScreen(r.header.screenWidth, r.header.screenHeight, r.header.dpi);
    if ((f == 1 && !player.apply(0, eng, clock, err, nullptr)) || !player.apply(f, eng, clock, err, nullptr)) {
      std::cerr << "velmora: " << o.replayFile << ": " << err << "\n";
      return false;
    }
    eng.frame();
    clock->advance(engine::Time::kStep);
    ++steps;
    // A changed scene address means another level was loaded; the mixer must let go of the old
    // level's sources.
    if (&eng.scene() != scene) {
      scene = &eng.scene();
      audio.haltAll();
    }
    audio.setListener(engine::AudioListener::enabled, engine::AudioListener::volume);
    return !eng.quitRequested();
  };
  if (!o.screenshot.empty()) {
    // A picture of the replay after N steps, as --screenshot takes one of a script.
    const long n = o.frames >= 0 ? o.frames : last;
    while (steps < n)
      if (!step()) return 1;
    win.draw(eng.scene(), 0);
    const bool saved = win.saveScreenshot(o.screenshot);
    win.present();
    if (!saved) std::cerr << "velmora: cannot write " << o.screenshot << "\n";
    return saved ? 0 : 1;
  }
  // What came before the run (menus, earlier runs of the session) is played without drawing.
  const long from = r.runStart ? static_cast<long>(*r.runStart) - 1 : 0;
  // With runStart 500, steps 1 to 499 run here as fast as they can.
  while (steps < from && steps < last)
    if (!step()) return 1;
  audio.haltAll();

  int speed = 1;
  bool paused = false, leave = false;
  win.setTitle(title(speed, paused, false));
  // The time the next step should run, in the window's seconds.
  double due = win.now();
  long drawn = -1;
  while (!leave) {
    SDL_Event e;
    bool changed = false;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) leave = true;
      if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
      const SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE) leave = true;
      else if (k == SDLK_p || k == SDLK_SPACE) paused = !paused, changed = true;
      else if (k == SDLK_1 || k == SDLK_2 || k == SDLK_4) speed = k == SDLK_1 ? 1 : k == SDLK_2 ? 2 : 4, changed = true;
    }
    const bool ended = steps >= last;
    if (changed) win.setTitle(title(speed, paused, ended));
    const double dt = engine::Time::kStep / speed;
    const double t = win.now();
    // Moving due along with the time keeps a pause from piling up steps to catch up on.
    if (paused || ended) {
      due = t;
    } else {
      // After a stall at most four steps' time is owed, so the replay falls behind instead of
      // racing through a long burst.
      if (t - due > 4 * dt) due = t - 4 * dt;
      while (t >= due && steps < last) {
        due += dt;
        if (!step()) return 1;
      }
      if (steps >= last) win.setTitle(title(speed, paused, true));
    }
    // Several steps may have run since the last picture, as at 4x; just the newest state is drawn,
    // and nothing while paused.
    if (steps != drawn) {
      drawn = steps;
      win.draw(eng.scene(), 0);
      win.present();
      rt.startNetwork();  // once its first frame is shown; nothing after that
      audio.prepareNext();
    }
    // Paused or ended, it wakes every 20 ms to look for keys; otherwise it sleeps until the next
    // step is due.
    const double wait = paused || ended ? 0.02 : due - win.now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  return 0;
}

}  // namespace desktop
