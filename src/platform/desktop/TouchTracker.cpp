#include "platform/desktop/TouchTracker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace desktop {

using engine::Touch;
using engine::TouchPhase;

std::string touchLine(const Touch& t) {
  const char* phase = t.phase == TouchPhase::Began ? "began" : t.phase == TouchPhase::Ended ? "ended" : "moved";
  return "touch " + std::to_string(static_cast<long>(std::lround(t.position.x))) + " " +
         std::to_string(static_cast<long>(std::lround(t.position.y))) + " " + phase;
}

int TouchTracker::idFor(int64_t finger, const std::vector<Touch>& touches) {
  auto it = ids_.find(finger);
  if (it != ids_.end()) return it->second;
  // The smallest id no current touch uses.
  std::set<int> used;
  for (const Touch& t : touches) used.insert(t.fingerId);
  for (const auto& [f, id] : ids_) used.insert(id);
  int id = 0;
  while (used.count(id)) ++id;
  ids_[finger] = id;
  return id;
}

void TouchTracker::apply(std::vector<Touch>& touches, std::vector<std::string>* record) {
  // A finger takes one step of its story per frame: began, moved (later moves of the same frame
  // merge into it) or ended. The rest waits, and so does everything after it for that finger.
  std::set<int64_t> changed, held;
  std::deque<Event> later;
  auto find = [&](int64_t finger) -> Touch* {
    auto it = ids_.find(finger);
    if (it == ids_.end()) return nullptr;
    for (Touch& t : touches)
      if (t.fingerId == it->second) return &t;
    return nullptr;
  };
  auto hold = [&](const Event& e) {
    held.insert(e.finger);
    later.push_back(e);
  };
  for (const Event& e : queue_) {
    if (held.count(e.finger)) {
      later.push_back(e);
      continue;
    }
    Touch* t = find(e.finger);
    bool busy = changed.count(e.finger) > 0;
    switch (e.kind) {
      case Kind::Down:
        if (busy) {
          hold(e);
        } else if (t) {  // a second press without a release: treat it as a move
          t->position = e.p;
          t->phase = TouchPhase::Moved;
          changed.insert(e.finger);
        } else {
          touches.push_back(Touch{idFor(e.finger, touches), e.p, TouchPhase::Began});
          changed.insert(e.finger);
        }
        break;
      case Kind::Move:
        if (!t) break;  // nothing pressed: a plain hover
        if (busy && t->phase != TouchPhase::Moved) {
          hold(e);
        } else {
          t->position = e.p;
          t->phase = TouchPhase::Moved;
          changed.insert(e.finger);
        }
        break;
      case Kind::Up:
        if (!t) break;
        if (busy) {
          hold(e);
        } else {
          t->position = e.p;
          t->phase = TouchPhase::Ended;
          changed.insert(e.finger);
        }
        break;
    }
  }
  queue_.swap(later);
  // Ended fingers give up their ids once no event of theirs is waiting.
  for (auto it = ids_.begin(); it != ids_.end();) {
    Touch* t = find(it->first);
    bool waiting = std::any_of(queue_.begin(), queue_.end(), [&](const Event& e) { return e.finger == it->first; });
    if ((!t || t->phase == TouchPhase::Ended) && !waiting)
      it = ids_.erase(it);
    else
      ++it;
  }
  if (record)
    for (const Touch& t : touches)
      if (t.fingerId == 0 && t.phase != TouchPhase::Stationary) record->push_back(touchLine(t));
}

}  // namespace desktop
