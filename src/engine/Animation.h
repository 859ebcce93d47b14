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
  // Looked up by views, so that a clip named by a literal makes no string.
  using Clips = std::map<std::string, Clip, std::less<>>;
  static const Clip* find(std::string_view rig, std::string_view clip);
  static std::map<std::string, Clips, std::less<>>& rigs();
  static void clear() { rigs().clear(); }
};

class AnimationPlayer {
 public:
  std::string rig;

  // Unknown clip names are ignored (the object keeps what it played before).
  void play(std::string_view clip);
  void stop();
  bool isPlaying(std::string_view clip) const;
  bool isPlayingAny() const { return playing_ != nullptr; }
  const std::string& current() const;  // "" when stopped

  void setSpeed(std::string_view clip, float speed);
  // Makes room for every clip of the rig, at load, so that setting a speed later allocates nothing.
  void prepareSpeeds();
  float speed(std::string_view clip) const;
  float time(std::string_view clip) const;  // position of that clip, 0 unless it plays
  void setTime(std::string_view clip, float t);
  float length(std::string_view clip) const;  // 0 for an unknown clip
  bool hasClip(std::string_view clip) const;

  // Engine: advance by dt seconds of game time and apply curves to the owner.
  void advance(GameObject& owner, double dt);
  float currentTime() const { return static_cast<float>(time_); }

 private:
  const Clip* playing_ = nullptr;
  double time_ = 0;  // summed in double: 90 steps of 1/60 s make exactly 1.5 s
  std::map<std::string, float, std::less<>> speeds_;
};

}  // namespace engine
