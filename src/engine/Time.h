#pragma once
// Game clock (scaled by timeScale; 0 stops it) and the wall clock behind an interface.
#include <cstdint>

namespace engine {

class Time {
 public:
  static constexpr double kStep = 1.0 / 60.0;  // the fixed simulation step
  static double time() { return time_; }        // game-clock seconds since the level began
  static double deltaTime() { return delta_; }  // game-clock seconds of this frame
  static double smoothDeltaTime() { return smooth_; }
  static double unscaledDeltaTime() { return kStep; }
  static double timeScale() { return scale_; }
  static void setTimeScale(double s) { scale_ = s < 0 ? 0 : s; }
  static uint64_t frameCount() { return frames_; }
  static double realtimeSinceStartup() { return real_; }
  // Engine: advance by one fixed step.
  static void advance() {
    delta_ = kStep * scale_;
    time_ += delta_;
    smooth_ = smooth_ * 0.8 + delta_ * 0.2;
    real_ += kStep;
    ++frames_;
  }
  static void resetStatics() {
    time_ = 0;
    delta_ = 0;
    smooth_ = kStep;
    scale_ = 1;
    frames_ = 0;
    real_ = 0;
  }

 private:
  static inline double time_ = 0, delta_ = 0, smooth_ = kStep, scale_ = 1, real_ = 0;
  static inline uint64_t frames_ = 0;
};

// Local wall-clock time of day.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual int seconds() const = 0;  // 0..59
  virtual int minutes() const = 0;  // 0..59
  virtual int hours() const = 0;
  // The clock the game reads (the engine installs one; tests may install their own).
  static WallClock* current() { return current_; }
  static void install(WallClock* c) { current_ = c; }

 private:
  static inline WallClock* current_ = nullptr;
};

}  // namespace engine
