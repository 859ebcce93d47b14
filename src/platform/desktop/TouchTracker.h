#pragma once
// Turns pointer events (a mouse drag or real fingers) into the engine's touches, one step at a
// time. A finger changes phase at most once a step, so a touch that begins and ends between
// two steps is still seen as began, then ended; moves within a step merge into one.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/Input.h"

namespace desktop {

class TouchTracker {
 public:
  static constexpr int64_t kMouse = -1;  // the finger key of the mouse

  void down(int64_t finger, engine::Vec2 p) { queue_.push_back({finger, Kind::Down, p}); }
  void move(int64_t finger, engine::Vec2 p) { queue_.push_back({finger, Kind::Move, p}); }
  void up(int64_t finger, engine::Vec2 p) { queue_.push_back({finger, Kind::Up, p}); }

  // After engine::Input::beginFrame(): applies what this step may take to `touches` and keeps
  // the rest for the next step. Appends "touch X Y began|moved|ended" for the first finger.
  void apply(std::vector<engine::Touch>& touches, std::vector<std::string>* record);
  bool idle() const { return queue_.empty(); }

 private:
  enum class Kind { Down, Move, Up };
  struct Event {
    int64_t finger;
    Kind kind;
    engine::Vec2 p;
  };
  int idFor(int64_t finger, const std::vector<engine::Touch>& touches);
  std::deque<Event> queue_;
  std::map<int64_t, int> ids_;
};

// Script line text for a touch ("touch 120 300 began").
std::string touchLine(const engine::Touch& t);

}  // namespace desktop
