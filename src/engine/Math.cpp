/*
 * Converts rotations between Euler degrees and quaternions, using one y * x * z order both ways,
 * and blends two quaternions.
 */
#include "engine/Math.h"

#include <cmath>

namespace engine {

Quat eulerDegrees(double x, double y, double z) {
  Quat qx = glm::angleAxis(x * kDegToRad, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(y * kDegToRad, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(z * kDegToRad, Vec3(0, 0, 1));
  return qy * qx * qz;
}

static double wrap360(double a) {
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  // A tiny negative such as -1e-12 lands at about 360 after the shift, so it is folded to 0.
  if (a >= 360.0 - 1e-9) a = 0.0;
  return a;
}

Vec3 eulerAnglesDegrees(const Quat& q) {
  // Inverse of eulerDegrees (y * x * z order).
  glm::dmat3 m = glm::mat3_cast(q);
  double sx = -m[2][1];
  // Rounding can push the sine just past 1, where asin would give NaN.
  sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
  double x = std::asin(sx);
  double y, z;
  if (std::abs(sx) < 0.9999999) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x at ±90 degrees, y and z turn about the same axis, so y takes the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return Vec3(wrap360(x * kRadToDeg), wrap360(y * kRadToDeg), wrap360(z * kRadToDeg));
}

Quat nlerp(const Quat& a, const Quat& b, double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  // q and -q are the same rotation; flipping b avoids the long way round.
  Quat bb = glm::dot(a, b) < 0 ? -b : b;
  Quat r = a * (1.0 - t) + bb * t;
  return glm::normalize(r);
}

}  // namespace engine
