/*
 * Looks clips up by rig and name, moves the playing clip's time on at each advance() and writes
 * the sampled height into the owner's local position. The player holds a pointer into the clip
 * table that all players share, so the table must not be cleared while a clip plays. Lookups use
 * the rig as it stands at the call, so it has to be set before play().
 */
#include "engine/Animation.h"

#include <cmath>

#include "engine/GameObject.h"

namespace engine {

float Clip::sampleY(float t) const {
  if (y.empty()) return 0;
  // The keys must ascend in time. Outside them the first or last value holds; between (0, 0) and
  // (0.5, 2), t = 0.25 gives u = 0.5 and a height of 1.
  if (t <= y.front().t) return y.front().v;
  for (size_t i = 1; i < y.size(); ++i) {
    if (t <= y[i].t) {
      const Keyframe& a = y[i - 1];
      const Keyframe& b = y[i];
      float span = b.t - a.t;
      float u = span > 0 ? (t - a.t) / span : 1.0f;
      return a.v + (b.v - a.v) * u;
    }
  }
  return y.back().v;
}

std::map<std::string, ClipLibrary::Clips, std::less<>>& ClipLibrary::rigs() {
  static std::map<std::string, Clips, std::less<>> r;
  return r;
}

const Clip* ClipLibrary::find(std::string_view rig, std::string_view clip) {
  auto& r = rigs();
  auto it = r.find(rig);
  if (it == r.end()) return nullptr;
  auto c = it->second.find(clip);
  return c == it->second.end() ? nullptr : &c->second;
}

void AnimationPlayer::play(std::string_view clip) {
  if (playing_ && playing_->name == clip) return;
  const Clip* c = ClipLibrary::find(rig, clip);
  if (!c) return;
  playing_ = c;
  time_ = 0;
}

void AnimationPlayer::stop() { playing_ = nullptr; time_ = 0; }

bool AnimationPlayer::isPlaying(std::string_view clip) const {
  return playing_ && playing_->name == clip;
}

const std::string& AnimationPlayer::current() const {
  static const std::string empty;
  return playing_ ? playing_->name : empty;
}

void AnimationPlayer::setSpeed(std::string_view clip, float s) {
  if (auto it = speeds_.find(clip); it != speeds_.end()) it->second = s;
  else speeds_.emplace(std::string(clip), s);
}

void AnimationPlayer::prepareSpeeds() {
  auto r = ClipLibrary::rigs().find(rig);
  if (r == ClipLibrary::rigs().end()) return;
  // try_emplace keeps a speed that setSpeed() has already stored.
  for (const auto& [name, clip] : r->second) speeds_.try_emplace(name, 1.0f);
}

float AnimationPlayer::speed(std::string_view clip) const {
  auto it = speeds_.find(clip);
  return it == speeds_.end() ? 1.0f : it->second;
}

float AnimationPlayer::time(std::string_view clip) const {
  return isPlaying(clip) ? static_cast<float>(time_) : 0.0f;
}

void AnimationPlayer::setTime(std::string_view clip, float t) {
  if (isPlaying(clip)) time_ = t;
}

float AnimationPlayer::length(std::string_view clip) const {
  const Clip* c = ClipLibrary::find(rig, clip);
  return c ? c->length : 0.0f;
}

bool AnimationPlayer::hasClip(std::string_view clip) const {
  return ClipLibrary::find(rig, clip) != nullptr;
}

void AnimationPlayer::advance(GameObject& owner, double dt) {
  if (!playing_) return;
  time_ += dt * static_cast<double>(speed(playing_->name));
  const Clip* c = playing_;
  bool ended = false;
  if (time_ + 1e-6 >= c->length) {  // clip lengths are floats: allow their rounding
    if (c->loop && c->length > 0) {
      // The remainder carries over, so the loop keeps its pace: 1.6 in a 1.5 s clip goes on at
      // about 0.1. The tolerance is added here too, so that a time just short of the end wraps to
      // about 0.
      time_ = std::fmod(time_ + 1e-6, static_cast<double>(c->length));
    } else {
      time_ = c->length;
      ended = true;
    }
  }
  if (!c->y.empty()) {
    Vec3 p = owner.localPosition();
    p.y = c->sampleY(static_cast<float>(time_));
    owner.setLocalPosition(p);
  }
  // Cleared only after the curve is applied, so the owner rests at the clip's last height and a
  // later play() of the same clip starts from 0.
  if (ended) {
    playing_ = nullptr;
    time_ = 0;
  }
}

}  // namespace engine
