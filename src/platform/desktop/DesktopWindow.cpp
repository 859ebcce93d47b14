/*
 * Turns SDL events into engine input and UI calls, and records actions as script lines for replay.
 * One pumpEvents call drains the event queue, follows the drawable size, applies the collected
 * touches, polls the sticks and last refreshes the button looks. Directional input is offered to
 * the menu focus first and falls back to a game button. A pointer either arms a UI button or
 * becomes a touch, and keeps that role until it is released. create has to succeed before the
 * window is used, and input aimed at the scene needs the engine given by attach.
 */
#include "platform/desktop/DesktopWindow.h"

#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "app/OutputFile.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/UI.h"
#include "engine/UIFocus.h"
#include "engine/UITextField.h"
#include "platform/desktop/TextInput.h"
#include "platform/desktop/LeakCheck.h"

namespace desktop {

namespace {

// Two thresholds keep a wobbling stick from counting twice: a push to 0.65 counts, swinging
// between 0.5 and 0.7 afterwards does nothing, and only a drop below 0.35 lets the next push
// count.
constexpr float kStickOn = 0.6f, kStickOff = 0.35f;

// Looks the address up among the buttons that exist now and never dereferences b, so a pointer
// kept from an earlier frame may be passed even if its button has been destroyed since.
bool alive(const engine::Scene& scene, const engine::UIButton* b) {
  if (!b) return false;
  for (engine::UIButton* x : scene.findAll<engine::UIButton>())
    if (x == b) return true;
  if (engine::Overlay::scene && engine::Overlay::scene != &scene)  // an ad's button
    for (engine::UIButton* x : engine::Overlay::scene->findAll<engine::UIButton>())
      if (x == b) return true;
  return false;
}

// Fixed notation with three decimals keeps the script lines uniform: 0.5 becomes "0.500".
std::string fmt(double v) {
  std::ostringstream s;
  s.precision(3);
  s << std::fixed << v + 0.0;  // no "-0.000"
  return s.str();
}

}  // namespace

// Also cleans up after a create that failed halfway, which is why the context and the window are
// each tested. The renderer goes first, then the context, then the window they belong to.
DesktopWindow::~DesktopWindow() {
  for (auto& [id, p] : pads_) SDL_GameControllerClose(p.pad);
  if (gl_) {
    renderer_.reset();  // GL objects go while the context is current
    SDL_GL_DeleteContext(gl_);
  }
  if (window_) SDL_DestroyWindow(window_);
}

// The GL attributes must be set before the window is created, since SDL picks the pixel format
// from them. On failure whatever was already made stays in the members for the destructor to free.
bool DesktopWindow::create(const WindowConfig& cfg, std::string& err) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cfg.width, cfg.height, flags);
  if (!window_) {
    err = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  fullscreen_ = cfg.fullscreen;
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    err = std::string("cannot create an OpenGL 3.3 context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(window_, gl_);
  keepGlDriverLoaded();
  // A driver may refuse the swap interval; that is not an error here, it only leaves vsync()
  // false.
  vsync_ = SDL_GL_SetSwapInterval(1) == 0;
  // The renderer becomes a member only once init has succeeded, so draw can take a non-null
  // renderer_ as ready. After a failed init it is destroyed on return, while the context is still
  // current.
  auto r = std::make_unique<Renderer>();
  if (!r->init(err)) return false;
  renderer_ = std::move(r);
  SDL_GameControllerEventState(SDL_ENABLE);
  refreshSize();
  return true;
}

// Sizes are drawable pixels, which on a high-density display can exceed the window's own units.
// dpi_ is 0 when the display or its density is unknown. The engine learns of a change only through
// publishScreen.
void DesktopWindow::refreshSize() {
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  float ddpi = 0;
  int display = SDL_GetWindowDisplayIndex(window_);
  dpi_ = (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0) ? ddpi : 0.0f;
}

void DesktopWindow::publishScreen() {
  engine::Input::setScreen(static_cast<float>(width_), static_cast<float>(height_), dpi_);
}

double DesktopWindow::now() {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Scales window units to pixels and flips y, because SDL counts from the top and the engine from
// the bottom. With a 540x960 window and a 1080x1920 drawable, (100, 200) becomes (200, 1920 - 400)
// = (200, 1520). The max with 1 avoids dividing by zero for a window without area.
engine::Vec2 DesktopWindow::toScreen(int wx, int wy) const {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  float sx = static_cast<float>(width_) / static_cast<float>(std::max(1, ww));
  float sy = static_cast<float>(height_) / static_cast<float>(std::max(1, wh));
  return {static_cast<float>(wx) * sx, static_cast<float>(height_) - static_cast<float>(wy) * sy};
}

// Writes the line twice: for the recording with the current step, and for takeLines with step 0.
// At step 120 "press Jump" gives "at 120 press Jump" and "at 0 press Jump". lines_ grows until
// takeLines empties it.
void DesktopWindow::record(const std::string& line) {
  if (record_) record_->push_back("at " + std::to_string(step_) + " " + line);
  lines_.push_back("at 0 " + line);
}

void DesktopWindow::recordLine(const std::string& line) { record(line); }

void DesktopWindow::press(const char* button) {
  engine::Input::pressButton(button);
  record(std::string("press ") + button);
}

// The result tells the caller whether the key is used up; on false the same key is still free to
// act on the run.
bool DesktopWindow::navigate(engine::NavKey k, const char* name) {
  if (!engine_ || !engine::UIFocus::key(engine_->scene(), k)) return false;
  record(std::string("press ") + name);  // the simulator's press routes the same way
  return true;
}

void DesktopWindow::steer(engine::NavKey k, const char* button) {
  if (!navigate(k, button)) press(button);
}

// A failed click is an ordinary outcome, so the reason is dropped and nothing is recorded. Callers
// use the result to try another button.
bool DesktopWindow::clickNamed(const char* name) {
  if (!engine_) return false;
  std::string why;
  if (!engine::UI::clickByName(engine_->scene(), name, why)) return false;
  record(std::string("click ") + name);
  return true;
}

// Decides the pointer's role for the whole press: over a button it goes into armed_ and the game
// sees no touch, otherwise it goes to the touch tracker. Later moves and the release look in
// armed_ to follow the same choice.
void DesktopWindow::pointerDown(int64_t finger, engine::Vec2 p) {
  engine::UIButton* b =
      engine_ ? engine::UI::hitTest(engine_->scene(), p, static_cast<float>(width_), static_cast<float>(height_)) : nullptr;
  if (b) {
    armed_[finger] = b;  // pressed when released over it, like any push button
    return;
  }
  touches_.down(finger, p);
}

// A button fires only if it still exists and is still the topmost hit at the release point, so
// sliding off it before letting go cancels the press. The armed entry is erased before these
// checks, so a cancelled press leaves nothing behind.
void DesktopWindow::pointerUp(int64_t finger, engine::Vec2 p) {
  auto it = armed_.find(finger);
  if (it == armed_.end()) {
    touches_.up(finger, p);
    return;
  }
  engine::UIButton* b = it->second;
  armed_.erase(it);
  if (!engine_ || !alive(engine_->scene(), b)) return;
  if (engine::UI::hitTest(engine_->scene(), p, static_cast<float>(width_), static_cast<float>(height_)) != b) return;
  engine::Input::click(p);
  // The name is copied before press, so the recorded line does not depend on the button outliving
  // its own action. A press that returns false is not recorded.
  std::string name = b->gameObject().name();
  if (b->press()) record("click " + name);
}

void DesktopWindow::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        bool on = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        if (engine_) engine_->focusChanged(on);
        record(on ? "focus gained" : "focus lost");
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
                 e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
        refreshSize();
      } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
        mouseIn_ = false;
      } else if (e.window.event == SDL_WINDOWEVENT_ENTER) {
        mouseIn_ = true;
      }
      break;
    case SDL_KEYDOWN: {
      // The system's key repeat is ignored: a held key counts as one press.
      if (e.key.repeat) break;
      SDL_Keycode k = e.key.keysym.sym;
      // Keys typed into a text field do not steer the runner as well.
      if (engine::UITextField::focusedField() && k != SDLK_F11) break;
      // On a menu page the same keys move the focus and Space / Enter press the focused button.
      if (k == SDLK_LEFT || k == SDLK_a) steer(engine::NavKey::Left, "Left");
      else if (k == SDLK_RIGHT || k == SDLK_d) steer(engine::NavKey::Right, "Right");
      else if (k == SDLK_UP || k == SDLK_w) steer(engine::NavKey::Up, "Jump");
      else if (k == SDLK_DOWN || k == SDLK_s) steer(engine::NavKey::Down, "Down");
      else if (k == SDLK_SPACE) {
        if (!navigate(engine::NavKey::Select, "Select")) clickNamed("PunchButton");
      } else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) navigate(engine::NavKey::Select, "Select");
      else if (k == SDLK_q) clickNamed("MaskButton");  // the bought items: as their buttons
      else if (k == SDLK_e) clickNamed("BykeButton");
      else if (k == SDLK_p) {
        // P pauses a run and resumes it from the pause page.
        if (!clickNamed("PauseButton")) clickNamed("ResumeButton");
      }
      else if (k == SDLK_F11) {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        refreshSize();
      }
      break;
    }
    // Back acts on release rather than on press, so holding the key cannot go back several pages.
    case SDL_KEYUP: {
      SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_BACKSPACE && engine::UITextField::focusedField()) break;  // it edits the text
      if (k == SDLK_ESCAPE && takeEscapeRelease()) break;                     // it closed the field's form
      if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) {
        engine::Input::pressBack();
        record("back");
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      // SDL can also report a finger as a mouse with this special id. Those events are dropped
      // here and in the other mouse cases, or one touch would be handled twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      engine::UIFocus::hide();
      mouse_ = toScreen(e.button.x, e.button.y);
      pointerDown(TouchTracker::kMouse, mouse_);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouse_ = toScreen(e.button.x, e.button.y);
      pointerUp(TouchTracker::kMouse, mouse_);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      engine::UIFocus::hide();  // the pointer is in use: the keyboard's highlight would mislead
      mouse_ = toScreen(e.motion.x, e.motion.y);
      mouseIn_ = true;
      // A drag that began on a button is not passed on, as the tracker never got its press.
      if ((e.motion.state & SDL_BUTTON_LMASK) && !armed_.count(TouchTracker::kMouse)) touches_.move(TouchTracker::kMouse, mouse_);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID || !engine_) break;
      // The topmost scroll panel whose window is under the cursor.
      const float W = static_cast<float>(width_), H = static_cast<float>(height_), s = engine::UIWidget::scaleIn(engine_->scene(), W, H);
      engine::UIScrollPanel* best = nullptr;
      for (engine::UIScrollPanel* sp : engine_->scene().findAll<engine::UIScrollPanel>()) {
        if (!sp->enabled || !sp->gameObject().activeInHierarchy()) continue;
        engine::ScreenRect r = sp->screenRect(W, H);
        // The clip window is given relative to the panel's centre in UI units, and s turns these
        // into pixels. With the centre at x = 270, clipCenter.x = 10, clipSize.x = 400 and s =
        // 0.5, cx is 275 and the window runs from 175 to 375.
        float cx = r.x + r.w * 0.5f + sp->clipCenter.x * s, cy = r.y + r.h * 0.5f + sp->clipCenter.y * s;
        engine::ScreenRect clip{cx - sp->clipSize.x * s * 0.5f, cy - sp->clipSize.y * s * 0.5f, sp->clipSize.x * s,
                                sp->clipSize.y * s};
        // On equal depth the panel found later wins.
        if (clip.contains(mouse_) && (!best || sp->depth >= best->depth)) best = sp;
      }
      float dy = static_cast<float>(e.wheel.y);
      // With natural scrolling the system reports the opposite sign; undoing it makes one notch up
      // always dy = 1, which scrolls by -40.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      if (best) best->scrollBy(-dy * 40.0f);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions arrive as fractions of the window with y downwards: (0.25, 0.25) in
      // 1080x1920 pixels is (270, 1440).
      engine::Vec2 p(e.tfinger.x * static_cast<float>(width_), (1.0f - e.tfinger.y) * static_cast<float>(height_));
      // Clearing the top bit keeps the finger's id from being negative.
      int64_t f = static_cast<int64_t>(e.tfinger.fingerId) & 0x7fffffffffffffffLL;
      if (e.type == SDL_FINGERDOWN) {
        engine::UIFocus::hide();
        pointerDown(f, p);
      }
      else if (e.type == SDL_FINGERUP) pointerUp(f, p);
      else if (!armed_.count(f)) touches_.move(f, p);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      // Later pad events carry the instance id, not the device index that came with this event, so
      // the map is keyed by the instance id.
      if (c) pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = Pad{c};
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it != pads_.end()) {
        SDL_GameControllerClose(it->second.pad);
        pads_.erase(it);
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: steer(engine::NavKey::Left, "Left"); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: steer(engine::NavKey::Right, "Right"); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: steer(engine::NavKey::Up, "Jump"); break;
        case SDL_CONTROLLER_BUTTON_A:
          if (!navigate(engine::NavKey::Select, "Select")) press("Jump");
          break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: steer(engine::NavKey::Down, "Down"); break;
        case SDL_CONTROLLER_BUTTON_B:
          if (!engine::UIFocus::active()) press("Down");  // B is no menu key
          break;
        case SDL_CONTROLLER_BUTTON_X: clickNamed("PunchButton"); break;
        case SDL_CONTROLLER_BUTTON_Y: clickNamed("MaskButton"); break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: clickNamed("BykeButton"); break;
        default: break;
      }
      break;
    case SDL_CONTROLLERBUTTONUP:
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
        engine::Input::pressBack();
        record("back");
      }
      break;
    default:
      break;
  }
}

// Sticks are polled once per pump instead of being followed by events. Each pad keeps its own
// latch per axis, so a push on one does not block another.
void DesktopWindow::readGamepads() {
  if (pads_.empty()) return;
  auto axis = [](SDL_GameController* c, SDL_GameControllerAxis a) {
    return static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f;
  };
  engine::Vec3 tilt(0, 0, 0);
  for (auto& [id, p] : pads_) {
    float x = axis(p.pad, SDL_CONTROLLER_AXIS_LEFTX), y = axis(p.pad, SDL_CONTROLLER_AXIS_LEFTY);
    // A stick push counts once, when it passes the threshold; it re-arms near the centre.
    if (p.stickX == 0 && std::fabs(x) > kStickOn) {
      p.stickX = x > 0 ? 1 : -1;
      if (x > 0) steer(engine::NavKey::Right, "Right");
      else steer(engine::NavKey::Left, "Left");
    } else if (std::fabs(x) < kStickOff) {
      p.stickX = 0;
    }
    if (p.stickY == 0 && std::fabs(y) > kStickOn) {
      p.stickY = y > 0 ? 1 : -1;
      if (y > 0) steer(engine::NavKey::Down, "Down");
      else steer(engine::NavKey::Up, "Jump");
    } else if (std::fabs(y) < kStickOff) {
      p.stickY = 0;
    }
    float rx = axis(p.pad, SDL_CONTROLLER_AXIS_RIGHTX), ry = axis(p.pad, SDL_CONTROLLER_AXIS_RIGHTY);
    // Small deflections count as rest: 0.1 becomes 0, while 0.5 passes unchanged, without
    // rescaling.
    if (std::fabs(rx) < 0.12f) rx = 0;
    if (std::fabs(ry) < 0.12f) ry = 0;
    // SDL's y axis is negative when pushed up, so it is turned round to make up positive.
    tilt = engine::Vec3(rx, 0.0f - ry, 0);
  }
  engine::Input::setAcceleration(tilt);
  // The engine gets each reading, but a line is recorded only after a change of more than 0.05
  // from the last recorded tilt. Measuring from there lets a slow drift add up: 0.03 is skipped,
  // 0.06 is written.
  if (glm::length(tilt - lastTilt_) > 0.05) {
    lastTilt_ = tilt;
    record("tilt " + fmt(tilt.x) + " " + fmt(tilt.y) + " " + fmt(tilt.z));
  }
}

// Rebuilds the looks from scratch on each pump. The mouse's button looks pressed only while the
// cursor is over it; a finger's button looks pressed until the finger lifts. The finger pass comes
// second because the first loop clears pressedLook.
void DesktopWindow::updateButtonLooks() {
  if (!engine_) return;
  const engine::Scene& scene = engine_->scene();
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  engine::UIButton* hover = mouseIn_ ? engine::UI::hitTest(scene, mouse_, W, H) : nullptr;
  auto armedIt = armed_.find(TouchTracker::kMouse);
  engine::UIButton* held = armedIt == armed_.end() ? nullptr : armedIt->second;
  for (engine::UIButton* b : scene.findAll<engine::UIButton>()) {
    b->hovered = b == hover;
    b->pressedLook = b == held && b == hover;
  }
  for (const auto& [f, b] : armed_)
    if (f != TouchTracker::kMouse && alive(scene, b)) b->pressedLook = true;
}

bool DesktopWindow::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  // Not every size change sends an event (fullscreen without a window manager): the layout
  // follows the drawable size as it is now.
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w != width_ || h != height_) refreshSize();
  std::vector<std::string> lines;
  // The tracker's lines go through record, which adds the step and the replay copy.
  touches_.apply(engine::Input::mutableTouches(), record_ ? &lines : nullptr);
  for (const auto& l : lines) record(l);
  readGamepads();
  updateButtonLooks();
  return !quit_;
}

void DesktopWindow::draw(const engine::Scene& scene, double /*alpha*/) {
  if (renderer_) renderer_->draw(scene, width_, height_);
}

void DesktopWindow::present() {
  // Some drivers (EGL offscreen on llvmpipe) do not flush at the swap: frames would queue up,
  // holding memory and stalling for seconds when they are finally run.
  glFlush();
  SDL_GL_SwapWindow(window_);
}

void DesktopWindow::makeCurrent() { SDL_GL_MakeCurrent(window_, gl_); }

// Reads the framebuffer of the current context, so the frame has to be drawn first. A false result
// means that encoding or writing failed.
bool DesktopWindow::saveScreenshot(const std::string& path) {
  std::vector<uint8_t> px(static_cast<size_t>(width_) * height_ * 3), flipped(px.size());
  // By default GL pads each row to a multiple of 4 bytes: a width of 541 needs 1623 bytes but
  // would take 1624, overrunning the tightly sized buffer and slanting the picture.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  const size_t row = static_cast<size_t>(width_) * 3;
  // GL delivers the bottom row first and PNG wants the top one first, so output row 0 is read row
  // height_ - 1.
  for (int y = 0; y < height_; ++y)
    std::copy_n(px.begin() + static_cast<long>(row * static_cast<size_t>(height_ - 1 - y)), row,
                flipped.begin() + static_cast<long>(row * static_cast<size_t>(y)));
  // Encoded in memory and written with every step checked: stb's own file writer ignores a
  // failed write or close, so a full disk would lose the picture without a word.
  std::string png;
  const auto append = [](void* to, void* data, int size) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width_, height_, 3, flipped.data(), static_cast<int>(row))) return false;
  std::string why;
  if (app::writeOutput(path, "screenshot", png, why)) return true;
  std::cerr << "velmora: " << why << "\n";
  return false;
}

}  // namespace desktop
