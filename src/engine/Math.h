#pragma once
// World positions are kept in double precision so that long runs stay exact far from the origin.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::dvec3;
using Quat = glm::dquat;

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

inline Quat identityQuat() { return Quat(1.0, 0.0, 0.0, 0.0); }
// Euler angles in degrees, applied z, then x, then y (yaw last), like a typical scene editor.
Quat eulerDegrees(double x, double y, double z);
Vec3 eulerAnglesDegrees(const Quat& q);  // each in [0, 360)
inline Vec3 lerp(const Vec3& a, const Vec3& b, double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a + (b - a) * t;
}
// Normalised linear blend of two rotations (shortest way round).
Quat nlerp(const Quat& a, const Quat& b, double t);
inline double sqrDistance(const Vec3& a, const Vec3& b) {
  Vec3 d = a - b;
  return glm::dot(d, d);
}

}  // namespace engine
