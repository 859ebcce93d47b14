#pragma once
// One offscreen game window for a whole test suite (creating one is slow), with gamepad events
// delivered although the offscreen window never has the keyboard focus they otherwise need.
// SDL stays up until the process ends, so that the driver is not unloaded before the leak check.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/headless/Headless.h"

namespace render_support {

inline void openSuiteWindow(desktop::DesktopWindow*& win) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LP_NUM_THREADS", "2", 0);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  win = new desktop::DesktopWindow();
  desktop::WindowConfig cfg;
  cfg.width = 540;
  cfg.height = 960;
  std::string err;
  ASSERT_TRUE(win->create(cfg, err)) << err;
}

// A virtual gamepad with every button and axis a game controller has: its device index (-1
// when SDL cannot make one) and the joystick opened on it.
inline int attachVirtualPad(SDL_Joystick*& joy) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  joy = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  return index;
}

// `n` steps as the program runs them: fresh input, the window's events, the game, the clock.
inline void stepWindow(desktop::DesktopWindow& win, engine::Engine& eng, platform::ScriptedWallClock& clock,
                       long& frame, int n = 1) {
  for (int i = 0; i < n; ++i) {
    engine::Input::beginFrame();
    win.setStep(++frame);
    win.pumpEvents();
    eng.frame();
    clock.advance(1.0 / 60.0);
  }
}

inline void closeSuiteWindow(desktop::DesktopWindow*& win) {
  delete win;
  win = nullptr;
}

}  // namespace render_support
