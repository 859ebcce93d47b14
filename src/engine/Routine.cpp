/*
 * Keeps the running routines in one list and resumes those that are due on each step(). An await
 * stores its wake condition in the promise, a time or a test, and step() reads it there. Finished
 * and stopped entries are erased only after the resume pass, so that pass does not skip an entry.
 */
#include "engine/Routine.h"

#include "engine/Time.h"

namespace engine {

std::suspend_always Routine::promise_type::await_transform(WaitForSeconds w) {
  wakeAt = Time::time() + w.seconds;
  until = nullptr;
  return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
  wakeAt = 0;
  untilCtx = w.ctx;
  until = w.test;
  return {};
}
std::suspend_always Routine::promise_type::await_transform(NextFrame) {
  // A wake time of 0 has already passed, so the next step() resumes the routine.
  wakeAt = 0;
  until = nullptr;
  return {};
}

std::vector<Routines::Entry>& Routines::list() {
  static std::vector<Entry> l;
  return l;
}

void Routines::start(Component* owner, Routine r) {
  auto h = r.release();
  if (!h) return;
  if (h.done()) {
    h.destroy();
    return;
  }
  list().push_back(Entry{owner, h});
}

void Routines::step() {
  auto& l = list();
  // Routines started while stepping wait for the next frame.
  size_t n = l.size();
  for (size_t i = 0; i < n && i < l.size(); ++i) {
    // The handle is copied out because resume() may start another routine, which can reallocate
    // the list.
    auto h = l[i].h;
    if (!h || h.done()) continue;
    auto& p = h.promise();
    // A tiny tolerance: sums of 1/60 steps fall a hair short of round seconds.
    bool due = p.until ? p.until(p.untilCtx) : Time::time() + 1e-9 >= p.wakeAt;
    if (!due) continue;
    h.resume();
  }
  for (size_t i = 0; i < l.size();) {
    if (!l[i].h || l[i].h.done()) {
      if (l[i].h) l[i].h.destroy();
      l.erase(l.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

void Routines::stopAll(Component* owner) {
  for (auto& e : list())
    if (e.owner == owner && e.h) {
      e.h.destroy();
      e.h = nullptr;
    }
}

void Routines::resetStatics() {
  for (auto& e : list())
    if (e.h) e.h.destroy();
  list().clear();
}

}  // namespace engine
