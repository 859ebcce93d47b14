#pragma once
// Seeded generator with its own algorithm so that a seed gives the same run everywhere.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void seed(uint64_t s) {
    state_ = s * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    if (state_ == 0) state_ = 1;
  }
  // Uniform integer in [min, max); returns min when the range is empty.
  static int range(int min, int max) {
    if (max <= min) return min;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    // Rejection keeps the draw unbiased.
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do r = next(); while (r >= limit);
    return static_cast<int>(min + static_cast<int64_t>(r % span));
  }
  // Uniform float in [min, max].
  static float rangef(float min, float max) {
    double u = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
    return static_cast<float>(min + (max - min) * u);
  }
  static uint64_t next() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  static void resetStatics() { seed(1); }

 private:
  static inline uint64_t state_ = 0x632BE59BD9B4E019ull;
};

}  // namespace engine
