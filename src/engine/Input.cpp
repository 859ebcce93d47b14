/*
 * Holds one frame's worth of input in class-wide state: beginFrame() drops the one-shot events,
 * the backend then records new presses, touches and clicks, and the game polls them until the next
 * beginFrame().
 */
#include "engine/Input.h"

namespace engine {

// Slot of a button in buttons_. An unknown name gives -1, so it reads as not pressed and pressing
// it does nothing.
static int buttonIndex(const std::string& name) {
  if (name == "Right") return 0;
  if (name == "Left") return 1;
  if (name == "Jump") return 2;
  if (name == "Down") return 3;
  return -1;
}

bool Input::getButtonDown(const std::string& name) {
  int i = buttonIndex(name);
  return i >= 0 && buttons_[i];
}

void Input::pressButton(const std::string& name) {
  int i = buttonIndex(name);
  if (i >= 0) buttons_[i] = true;
}

void Input::beginFrame() {
  buttons_.fill(false);
  back_ = false;
  clicked_ = false;
  menuKeyed_ = false;
  // Ended touches vanish; began ones become stationary unless the backend moves them.
  size_t w = 0;
  for (size_t r = 0; r < touches_.size(); ++r) {
    Touch t = touches_[r];
    if (t.phase == TouchPhase::Ended) continue;
    if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) t.phase = TouchPhase::Stationary;
    touches_[w++] = t;
  }
  touches_.resize(w);
}

void Input::resetStatics() {
  touches_.clear();
  buttons_.fill(false);
  back_ = false;
  accel_ = Vec3(0, 0, 0);
  width_ = 540;
  height_ = 960;
  dpi_ = 0;
  clicked_ = false;
  menuKeyed_ = false;
}

}  // namespace engine
