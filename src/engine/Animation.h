#pragma once
// Named animation clips and the per-object player. One clip plays at a time; playing the
// clip that is already playing does not rewind it; a once-clip stops at its end.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

struct Keyframe {
  float t = 0, v = 0;
};

struct Clip {
  std::string name;
  float length = 1.0f;
  bool loop = false;
  std::vector<Keyframe> y;  // the object's local y over the clip (empty: y untouched)
  float sampleY(float t) const;
};

// Clip sets by rig name ("player", "goon", ...), loaded from the game data.
class ClipLibrary {
 public:
  static const Clip* find(const std::string& rig, const std::string& clip);
  static std::map<std::string, std::map<std::string, Clip>>& rigs();
  static void clear() { rigs().clear(); }
};

class AnimationPlayer {
 public:
  std::string rig;

  // Unknown clip names are ignored (the object keeps what it played before).
  void play(const std::string& clip);
  void stop();
  bool isPlaying(std::string_view clip) const;
  bool isPlayingAny() const { return playing_ != nullptr; }
  const std::string& current() const;  // "" when stopped

  void setSpeed(const std::string& clip, float speed);
  float speed(const std::string& clip) const;
  float time(const std::string& clip) const;  // position of that clip, 0 unless it plays
  void setTime(const std::string& clip, float t);
  float length(const std::string& clip) const;  // 0 for an unknown clip
  bool hasClip(const std::string& clip) const;

  // Engine: advance by dt seconds of game time and apply curves to the owner.
  void advance(GameObject& owner, double dt);
  float currentTime() const { return static_cast<float>(time_); }

 private:
  const Clip* playing_ = nullptr;
  double time_ = 0;  // summed in double: 90 steps of 1/60 s make exactly 1.5 s
  std::map<std::string, float> speeds_;
};

}  // namespace engine
