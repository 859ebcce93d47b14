// Builds every model kind in code, one function a kind, and poses the characters; long as a
// catalogue of shapes is (the street pieces have a file of their own, StreetModel.cpp).
#include "platform/desktop/Models.h"
#include "platform/desktop/PickupGlow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/desktop/CharacterModels.h"
#include "platform/desktop/StreetModel.h"

namespace desktop {

using glm::mat4;
using glm::vec3;
using glm::vec4;

namespace {

constexpr float kPi = 3.14159265358979f;

mat4 T(vec3 v) { return glm::translate(mat4(1.0f), v); }
// The rotation helpers take degrees. In a product of these matrices the rightmost one acts on the
// shape first.
mat4 Rx(float deg) { return glm::rotate(mat4(1.0f), glm::radians(deg), vec3(1, 0, 0)); }
mat4 Ry(float deg) { return glm::rotate(mat4(1.0f), glm::radians(deg), vec3(0, 1, 0)); }
mat4 Rz(float deg) { return glm::rotate(mat4(1.0f), glm::radians(deg), vec3(0, 0, 1)); }

// Eases from 0 at e0 to 1 at e1 with no slope at either end, and holds those values outside.
// smooth(0, 0.35, 0.175) is 0.5. e0 and e1 must differ, as their difference is the divisor.
float smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}


// ---- characters -----------------------------------------------------------------------------

struct Look {
  // accent colours the skirt or the headgear, depending on the flags and the hair style below.
  vec4 skin, hair, top, sleeve, legs, shoes, accent;
  // Chooses the boxes put on the head; Bald also adds a strip on the chest.
  enum Hair { Short, Long, Bald, Hat } hairStyle = Short;
  bool cap = false, skirt = false, coat = false;
  // Widens the torso and limbs along x; the head and all depths ignore it.
  float bulk = 1.0f;
};

// A name without a branch of its own gets the last look, so this never fails.
Look lookFor(std::string_view kind) {
  Look l;
  if (kind == "lisel") {
    l.skin = hex(0xF1C8A8);
    l.hair = hex(0xE0A030);
    l.top = hex(0xD7263D);
    l.sleeve = hex(0xF1C8A8);
    l.legs = hex(0x2B2B3A);
    l.shoes = hex(0xFFD23F);
    l.accent = hex(0x7B2CBF);  // skirt
    l.hairStyle = Look::Long;
    l.skirt = true;
    l.bulk = 0.9f;
  } else if (kind == "goon") {
    l.skin = hex(0xB98A64);
    l.hair = hex(0x202020);
    l.top = hex(0x3A5A40);
    // The same colour as the skin, so the arms look bare below the upper arm; as it differs from
    // top, the forearm stays out of the main colour.
    l.sleeve = hex(0xB98A64);
    l.legs = hex(0x5C5C66);
    l.shoes = hex(0x1E1E1E);
    l.accent = hex(0xC1121F);  // bandana
    l.hairStyle = Look::Bald;
    l.bulk = 1.15f;
  } else if (kind == "chaser") {
    l.skin = hex(0xC69C7B);
    l.hair = hex(0x111111);
    l.top = hex(0x22223B);
    // Equal to top, which makes buildHumanoid treat the forearm as main colour too.
    l.sleeve = hex(0x22223B);
    l.legs = hex(0x1B1B2A);
    l.shoes = hex(0x0D0D0D);
    l.accent = hex(0x4A4E69);  // hat
    l.hairStyle = Look::Hat;
    l.coat = true;
    l.bulk = 1.25f;
  } else {  // tovan
    l.skin = hex(0xE0B48C);
    l.hair = hex(0x3B2516);
    l.top = hex(0x1F6FD1);
    l.sleeve = hex(0x1F6FD1);
    l.legs = hex(0x344E7A);
    l.shoes = hex(0xF5F5F5);
    l.accent = hex(0xF77F00);  // cap
    l.hairStyle = Look::Short;
    l.cap = true;
  }
  return l;
}

// Builds the figure from boxes in nested joint frames: root carries the legs and torso, the torso
// carries the head and arms, and each limb carries its lower half. Sizes and joint offsets are
// fractions of the extent e, so another extent stretches the whole figure and keeps the joints
// together. The figure faces +z.
void buildHumanoid(MeshBuilder& b, vec3 e, const Look& L, const Pose& P) {
  const float h = e.y, w = e.x, d = e.z, k = L.bulk;
  // Read from the right: the body is moved so that the pivot height lies at the origin, rolled and
  // pitched there, moved back, then turned and lifted. At h = 10 a pivot of 0.28 makes it tumble
  // about y = 2.8. Lift comes last, so it is not rotated.
  mat4 root = T(vec3(0, P.lift * h, 0)) * Ry(P.yaw) * T(vec3(0, P.pivot * h, 0)) * Rx(P.pitch) * Rz(P.roll) *
              T(vec3(0, -P.pivot * h, 0));
  // Hip height. It matches the leg lengths below: at h = 10 the hip is at 4.7, the knee 2.35 lower
  // and the sole 2.4 below that, so a straight leg ends at about y = 0.
  const float hy = 0.47f * h;
  // Legs (0 = right, at +x).
  for (int i = 0; i < 2; ++i) {
    float sx = i == 0 ? 1.0f : -1.0f;
    // The minus sign makes a positive hip angle swing the leg forward, towards +z.
    mat4 leg = root * T(vec3(sx * 0.12f * w * k, hy, 0)) * Rx(-P.hip[i]);
    b.setFrame(leg);
    b.box({0, -0.115f * h, 0}, {0.19f * w * k, 0.25f * h, 0.34f * d}, L.legs);
    // Starts from the leg's frame at the knee, so the shin follows the hip; a positive knee angle
    // folds it backwards.
    mat4 shin = leg * T(vec3(0, -0.235f * h, 0)) * Rx(P.knee[i]);
    b.setFrame(shin);
    b.box({0, -0.105f * h, 0}, {0.17f * w * k, 0.22f * h, 0.3f * d}, L.legs);
    b.box({0, -0.215f * h, 0.08f * d}, {0.2f * w * k, 0.05f * h, 0.55f * d}, L.shoes);
  }
  // Pelvis and skirt.
  b.setFrame(root);
  b.box({0, hy + 0.02f * h, 0}, {0.44f * w * k, 0.09f * h, 0.38f * d}, L.skirt ? L.accent : L.legs);
  // Drawn in the root frame, so the skirt follows neither the legs nor the bend of the torso.
  if (L.skirt) b.box({0, hy - 0.05f * h, 0}, {0.56f * w * k, 0.12f * h, 0.48f * d}, L.accent);
  // Torso.
  mat4 torso = root * T(vec3(0, hy, 0)) * Rx(P.torsoPitch) * Ry(P.torsoYaw);
  // The head and arms are built on this frame and lean and twist with it, while the legs do not. A
  // positive torsoPitch leans forward.
  b.setFrame(torso);
  // Main colour is switched on just round the clothes; leaving it on would let the object's colour
  // replace skin and hair as well.
  b.setMain(true);
  b.box({0, 0.155f * h, 0}, {0.5f * w * k, 0.3f * h, 0.42f * d}, L.top);
  b.setMain(false);
  if (L.coat) {
    b.setMain(true);
    // Wider than the torso box and hanging 0.12 of the height below the hip, so the coat covers
    // the chest and the top of the legs.
    b.box({0, 0.06f * h, 0}, {0.56f * w * k, 0.36f * h, 0.48f * d}, L.top * vec4(1.15f, 1.15f, 1.2f, 1));
    b.setMain(false);
    b.box({0, 0.2f * h, 0.245f * d}, {0.08f * w, 0.2f * h, 0.02f * d}, hex(0xB0B0B0));
  } else {
    b.box({0, 0.005f * h, 0}, {0.46f * w * k, 0.03f * h, 0.4f * d}, L.shoes * vec4(0.6f, 0.6f, 0.6f, 1));
  }
  // The strip's front lies at 0.225 of the depth and the chest's at 0.21, so it shows in front of
  // it.
  if (L.hairStyle == Look::Bald)  // vest over bare arms
    b.box({0, 0.2f * h, 0.215f * d}, {0.12f * w, 0.16f * h, 0.02f * d}, hex(0xE9C46A));
  // Head.
  mat4 head = torso * T(vec3(0, 0.31f * h, 0)) * Ry(P.headYaw);
  b.setFrame(head);
  b.box({0, 0.02f * h, 0}, {0.13f * w, 0.05f * h, 0.16f * d}, L.skin);
  b.box({0, 0.11f * h, 0}, {0.3f * w, 0.17f * h, 0.5f * d}, L.skin);
  vec4 eye = hex(0x1A1A1A);
  // The eyes begin at the face's front, 0.25 of the depth, and stand out by 0.01 of it.
  b.box({0.07f * w, 0.125f * h, 0.255f * d}, {0.05f * w, 0.02f * h, 0.01f * d}, eye);
  b.box({-0.07f * w, 0.125f * h, 0.255f * d}, {0.05f * w, 0.02f * h, 0.01f * d}, eye);
  // The hair and headgear boxes are a little larger than the head, which keeps their faces from
  // coinciding with the head's.
  switch (L.hairStyle) {
    case Look::Short:
      b.box({0, 0.185f * h, -0.01f * d}, {0.32f * w, 0.04f * h, 0.52f * d}, L.hair);
      b.box({0, 0.12f * h, -0.25f * d}, {0.32f * w, 0.12f * h, 0.04f * d}, L.hair);
      break;
    case Look::Long:
      b.box({0, 0.19f * h, -0.01f * d}, {0.33f * w, 0.05f * h, 0.53f * d}, L.hair);
      b.box({0, 0.1f * h, -0.26f * d}, {0.34f * w, 0.2f * h, 0.06f * d}, L.hair);
      b.box({0.16f * w, 0.12f * h, 0.0f}, {0.03f * w, 0.14f * h, 0.5f * d}, L.hair);
      b.box({-0.16f * w, 0.12f * h, 0.0f}, {0.03f * w, 0.14f * h, 0.5f * d}, L.hair);
      // Ponytail hanging down the back.
      b.box({0, 0.0f, -0.36f * d}, {0.1f * w, 0.24f * h, 0.1f * d}, L.hair);
      break;
    case Look::Bald:
      b.box({0, 0.165f * h, 0}, {0.32f * w, 0.03f * h, 0.52f * d}, L.accent);
      b.box({0, 0.15f * h, -0.3f * d}, {0.06f * w, 0.06f * h, 0.1f * d}, L.accent);
      break;
    case Look::Hat:
      b.box({0, 0.205f * h, 0}, {0.5f * w, 0.02f * h, 0.8f * d}, L.accent);
      b.box({0, 0.25f * h, 0}, {0.32f * w, 0.08f * h, 0.5f * d}, L.accent);
      break;
  }
  // Goes over the hair: 0.33 of the width against 0.32 for the short hair. The peak reaches 0.51
  // of the depth forward, while the face ends at 0.25.
  if (L.cap) {
    b.box({0, 0.2f * h, 0}, {0.33f * w, 0.05f * h, 0.53f * d}, L.accent);
    b.box({0, 0.185f * h, 0.36f * d}, {0.3f * w, 0.015f * h, 0.3f * d}, L.accent);
  }
  // Arms.
  for (int i = 0; i < 2; ++i) {
    float sx = i == 0 ? 1.0f : -1.0f;
    // The shoulder swing acts first and the spread after it. Multiplying armOut by sx lets one
    // positive value move both arms away from the body; a positive shoulder angle raises the arm
    // forward.
    mat4 arm = torso * T(vec3(sx * 0.3f * w * k, 0.27f * h, 0)) * Rz(sx * P.armOut[i]) * Rx(-P.shoulder[i]);
    b.setFrame(arm);
    b.setMain(true);
    b.box({0, -0.085f * h, 0}, {0.14f * w * k, 0.18f * h, 0.26f * d}, L.top);
    // The forearm follows the object's colour just when the sleeve is the same cloth as the top.
    b.setMain(L.sleeve == L.top);
    mat4 fore = arm * T(vec3(0, -0.17f * h, 0)) * Rx(-P.elbow[i]);
    b.setFrame(fore);
    b.box({0, -0.075f * h, 0}, {0.12f * w * k, 0.16f * h, 0.22f * d}, L.sleeve);
    // Switched off before the hand, which must keep its skin colour.
    b.setMain(false);
    b.box({0, -0.17f * h, 0}, {0.13f * w * k, 0.06f * h, 0.2f * d}, L.skin);
  }
  // The frame stays in the builder, so it is reset for whatever is built next.
  b.setFrame(mat4(1.0f));
}

// Sets a running pose for time t, with hz cycles per unit of t: at 1.6 one cycle lasts 0.625.
// Roll, armOut and the yaws are left alone, so a caller can set them on top.
void runCycle(Pose& p, float t, float hz, float stride) {
  float ph = t * 2 * kPi * hz;
  float s = std::sin(ph);
  p.hip[0] = stride * s;
  p.hip[1] = -stride * s;
  // Each knee goes from 30 to 75 degrees. The max() gives the extra bend to one half of the cycle
  // and the opposite signs give the knees different halves, so they take turns. The 0.6 shifts the
  // bend against the hip swing.
  p.knee[0] = 30 + 45 * std::max(0.0f, -std::sin(ph + 0.6f));
  p.knee[1] = 30 + 45 * std::max(0.0f, std::sin(ph + 0.6f));
  // Each arm swings against the leg on its own side.
  p.shoulder[0] = -45 * s;
  p.shoulder[1] = 45 * s;
  p.elbow[0] = p.elbow[1] = 80;
  p.torsoPitch = 12;
  // Highest when the legs pass each other, so the body bobs twice per cycle.
  p.lift = 0.025f * std::fabs(std::cos(ph));
}

void stand(Pose& p, float t) {
  p.shoulder[0] = p.shoulder[1] = 4 * std::sin(t * 2.0f);
  p.torsoPitch = 1.5f * std::sin(t * 2.0f);
  p.armOut[0] = p.armOut[1] = 10;
}

// substr stops at the end of s, so a string shorter than the prefix compares unequal and does not
// throw.
bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// Works out a pose from the clip's name and time alone, without remembering earlier calls. Each
// branch sets just the joints it needs and the rest keep Pose's defaults. Repeating motions use
// the raw time t, one-off motions the progress u. Branch order matters where a prefix test could
// catch a more specific name.
Pose poseFor(std::string_view kind, const AnimationView& a) {
  Pose p;
  const float t = a.time;
  // A missing or negative length becomes 1, which keeps the division below valid.
  const float len = a.length > 0 ? a.length : 1.0f;
  // Clamped, so a clip played past its end holds its last pose: time 3 of length 2 gives u = 1.
  const float u = std::clamp(t / len, 0.0f, 1.0f);
  std::string_view c = a.clip;
  const bool chaser = kind == "chaser";
  const bool goon = kind == "goon";

  if (c.empty()) {
    stand(p, t);
  } else if (c == "run" || c == "run_left" || c == "run_right" || starts(c, "stumble_") || c == "run_lookingback") {
    // The chaser takes slower and slightly longer strides than the others.
    runCycle(p, t, chaser ? 1.2f : 1.6f, chaser ? 45.0f : 40.0f);
    // Leans towards -x; the negative roll below leans towards +x.
    if (c == "run_left") p.roll = 12;
    if (c == "run_right") p.roll = -12;
    if (starts(c, "stumble_") && c != "stumble_fall") {
      p.torsoPitch = 35;
      p.armOut[0] = p.armOut[1] = 60 + 20 * std::sin(t * 20);
      // The sum runs from 0 to 20 degrees, so the body rocks to the clip's own side and back
      // without crossing over.
      p.roll = (c == "stumble_left" ? 1 : -1) * (10 + 10 * std::sin(t * 15));
    }
    if (c == "run_lookingback") {
      // The head turns on top of the torso, so together they look 140 degrees round while the legs
      // keep running ahead.
      p.torsoYaw = 100;
      p.headYaw = 40;
    }
  } else if (c == "skate") {
    float s = std::sin(t * 2 * kPi * 0.9f);
    p.torsoPitch = 22;
    // The hips swing in opposite directions between -5 and 35 degrees, and the roll below leans in
    // time with them.
    p.hip[0] = 15 + 20 * s;
    p.hip[1] = 15 - 20 * s;
    p.knee[0] = p.knee[1] = 30;
    p.shoulder[0] = -30 * s;
    p.shoulder[1] = 30 * s;
    p.armOut[0] = p.armOut[1] = 25;
    p.roll = 6 * s;
  } else if (c == "jump" || c == "jump_rotate" || c == "jump_pose") {
    // 0 at both ends of the clip and 1 halfway, so the legs fold up and open again within one
    // jump.
    float tuck = std::sin(kPi * u);
    p.hip[0] = 70 * tuck;
    p.hip[1] = 40 * tuck;
    p.knee[0] = 100 * tuck;
    p.knee[1] = 80 * tuck;
    p.shoulder[0] = p.shoulder[1] = 40 + 100 * tuck;
    p.elbow[0] = p.elbow[1] = 30;
    p.armOut[0] = p.armOut[1] = goon ? 70 : 20;
    p.torsoPitch = 10 * tuck;
    if (c == "jump_rotate") {
      p.pivot = 0.5f;
      // One full turn about mid-height, between 15 % and 85 % of the clip. It starts at 0 and ends
      // at 360, which look the same, so there is no jump at either end.
      p.pitch = 360 * smooth(0.15f, 0.85f, u);
    }
  } else if (c == "roll") {
    // The lift lowers the turning point: at height 10 the tucked body spins about y = 2.8 - 1.2 =
    // 1.6.
    p.pivot = 0.28f;
    p.lift = -0.12f;
    p.pitch = 360 * smooth(0.0f, 1.0f, u);
    p.torsoPitch = 70;
    p.hip[0] = p.hip[1] = 110;
    p.knee[0] = p.knee[1] = 130;
    p.shoulder[0] = p.shoulder[1] = 60;
    p.elbow[0] = p.elbow[1] = 100;
  } else if (c == "slide") {
    // Sinks by a quarter of the height, with the torso leaning back and the legs stretched
    // forward.
    p.lift = -0.25f;
    p.torsoPitch = -40;
    p.hip[0] = p.hip[1] = 75;
    p.knee[0] = p.knee[1] = 10;
    p.shoulder[0] = p.shoulder[1] = -30;
    p.armOut[0] = p.armOut[1] = 35;
  } else if (c == "punch" || c == "hit") {
    // Rises to 1 by u = 0.3, stays there until 0.55 and is back at 0 at the end; at u = 0.775 it
    // is 0.5.
    float strike = smooth(0.0f, 0.3f, u) * (1 - smooth(0.55f, 1.0f, u));
    p.hip[0] = 20;
    p.hip[1] = -15;
    p.knee[0] = p.knee[1] = 20;
    // At full strike the shoulder is at 90 and the elbow at 0, a straight arm pointing ahead. The
    // other arm stays bent in front of the body.
    p.shoulder[0] = 20 + 70 * strike;
    p.elbow[0] = 110 * (1 - strike);
    p.shoulder[1] = 60;
    p.elbow[1] = 110;
    // The negative yaw brings the striking shoulder, the one at +x, forward.
    p.torsoYaw = -30 * strike;
    p.torsoPitch = 10;
  } else if (c == "glider" || c == "glider_jump_pose") {
    p.shoulder[0] = p.shoulder[1] = 170;
    p.elbow[0] = p.elbow[1] = 10;
    p.armOut[0] = p.armOut[1] = 15;
    // The legs trail behind the body and paddle slowly, 5 to 25 degrees back.
    p.hip[0] = -15 + 10 * std::sin(t * 3);
    p.hip[1] = -15 - 10 * std::sin(t * 3);
    p.knee[0] = p.knee[1] = 35;
    p.torsoPitch = 20;
  } else if (c == "glider_jump_to_run") {
    // Full crouch until u = 0.3, then straightening to the end; the torso's lean goes from 35 down
    // to 10 degrees.
    float crouch = 1 - smooth(0.3f, 1.0f, u);
    p.hip[0] = p.hip[1] = 50 * crouch;
    p.knee[0] = p.knee[1] = 70 * crouch;
    p.lift = -0.08f * crouch;
    p.torsoPitch = 25 * crouch + 10;
    p.shoulder[0] = p.shoulder[1] = 40;
    p.armOut[0] = p.armOut[1] = 30;
  } else if (c == "bike") {
    p.hip[0] = p.hip[1] = 80;
    p.knee[0] = p.knee[1] = 90;
    p.shoulder[0] = p.shoulder[1] = 65;
    p.elbow[0] = p.elbow[1] = 30;
    p.torsoPitch = 30;
  } else if (c == "alert_startscreen_to_run") {
    // A look over the shoulder at the pursuer, then the first strides.
    float look = std::sin(kPi * smooth(0.0f, 0.7f, u));
    // look is 0 at the start, 1 at u = 0.35 and 0 again at 0.7. At its peak torso and head
    // together are turned by 170 degrees.
    p.torsoYaw = 130 * look;
    p.headYaw = 40 * look;
    p.armOut[0] = p.armOut[1] = 15;
    // The run starts from a fresh Pose, so the spread arms of the standing part do not carry over;
    // just the twist is copied. The stride opens from 0 to 40 degrees by the clip's end.
    if (u > 0.7f) {
      Pose r;
      runCycle(r, t, 1.6f, 40 * smooth(0.7f, 1.0f, u));
      r.torsoYaw = p.torsoYaw;
      r.headYaw = p.headYaw;
      p = r;
    }
  } else if (starts(c, "alert")) {
    // Comes after the exact test for alert_startscreen_to_run, which this prefix would otherwise
    // catch. The goon waits in a guard stance, and other kinds stand.
    if (goon) {
      float bob = std::sin(t * 6);
      p.hip[0] = 15;
      p.hip[1] = -15;
      p.knee[0] = p.knee[1] = 25 + 5 * bob;
      p.shoulder[0] = p.shoulder[1] = 60;
      p.elbow[0] = p.elbow[1] = 110;
      p.lift = -0.01f + 0.01f * bob;
    } else {
      stand(p, t);
      // One look to each side per clip, up to 80 degrees with torso and head added.
      if (c == "alert_startscreen_idle_op_1") p.headYaw = p.torsoYaw = 40 * std::sin(2 * kPi * u);
      if (c == "alert_startscreen_idle_op_2") {
        float up = std::sin(kPi * u);
        // Raises both arms almost overhead at the middle of the clip and lowers them again.
        p.shoulder[0] = p.shoulder[1] = 170 * up;
        p.elbow[0] = p.elbow[1] = 15;
      }
    }
  } else if (c == "dance") {
    float s = std::sin(t * 8);
    p.shoulder[0] = 150 + 25 * s;
    p.shoulder[1] = 150 - 25 * s;
    p.elbow[0] = p.elbow[1] = 40;
    // Half the speed of the arms, so one sway of the body covers two beats.
    p.roll = 10 * std::sin(t * 4);
    p.knee[0] = 20 + 15 * s;
    p.knee[1] = 20 - 15 * s;
    p.hip[0] = 10 + 10 * s;
    p.hip[1] = 10 - 10 * s;
  } else if (c == "fall_static" || c == "hurt" || c == "vehicle_hit" || c == "down") {
    // The fall is over after 35 % of the clip and the pose then holds. "down" starts at that final
    // value and matches the end of fall_static and hurt, without the extra roll and arm swing of
    // vehicle_hit.
    float e = c == "down" ? 1.0f : smooth(0.0f, 0.35f, u);  // "down": lying where the fall ended
    // A negative pitch tips the body towards -z, onto its back.
    p.pitch = -88 * e;
    p.armOut[0] = p.armOut[1] = 10 + 70 * e;
    p.hip[0] = p.hip[1] = 25 * e;
    p.knee[0] = p.knee[1] = 25 * e;
    if (c == "vehicle_hit") {
      p.roll = 25 * e;
      p.shoulder[0] = p.shoulder[1] = -40 * e;
    }
  } else if (c == "frontfall_wall" || c == "stumble_fall") {
    float e = smooth(0.0f, 0.35f, u);
    p.pitch = 88 * e;
    p.shoulder[0] = p.shoulder[1] = 150 * e;
    p.armOut[0] = p.armOut[1] = 30;
    p.knee[0] = p.knee[1] = 20 * e;
    if (c == "stumble_fall") p.roll = 15 * e;
  } else if (c == "fall_pit") {
    p.shoulder[0] = p.shoulder[1] = 165;
    p.elbow[0] = p.elbow[1] = 5;
    // The two arms wave in opposite phase, between 0 and 40 degrees out.
    p.armOut[0] = 20 + 20 * std::sin(t * 14);
    p.armOut[1] = 20 - 20 * std::sin(t * 14);
    p.knee[0] = p.knee[1] = 20;
  } else if (c == "cut_scene_random") {
    // The same clip shows two roles: the chaser bends forward with arms stretched out, and any
    // other kind lies on its back struggling.
    if (chaser) {
      p.shoulder[0] = p.shoulder[1] = 85;
      p.elbow[0] = p.elbow[1] = 25;
      p.armOut[0] = p.armOut[1] = 20;
      p.torsoPitch = 30;
      p.knee[0] = p.knee[1] = 25;
      p.hip[0] = p.hip[1] = 20;
    } else {
      p.pitch = -88;
      // Arms and legs run at different rates, 9 and 7, so their movements drift in and out of
      // step.
      p.armOut[0] = 60 + 25 * std::sin(t * 9);
      p.armOut[1] = 60 - 25 * std::sin(t * 9);
      p.hip[0] = 20 + 15 * std::sin(t * 7);
      p.hip[1] = 20 - 15 * std::sin(t * 7);
    }
  } else {
    // An unknown clip name ends here, so a misspelt one shows as a standing figure and not as an
    // error.
    stand(p, t);
  }
  return p;
}

// The kinds whose mesh from buildModel depends on anim or time. The others depend on extent,
// variant and ahead alone; a kind that starts to use the clip or the time has to be added here.
bool isAnimatedKind(std::string_view kind) {
  return kind == "tovan" || kind == "lisel" || kind == "goon" || kind == "chaser" || kind == "helicopter";
}

// 0 means that the kind does not spin, which is also the answer for an unknown name.
float spinRate(std::string_view kind) {
  if (kind == "coin" || kind == "mega_coin") return 180;
  if (kind == "diamond" || kind == "magnet" || kind == "skates" || kind == "glider_pickup") return 90;
  if (kind == "coin_sparkle" || kind == "magnet_sparkle" || kind == "diamond_sparkle") return 240;
  return 0;
}

namespace {

// ---- vehicles and obstacles ---------------------------------------------------------------

void wheels(MeshBuilder& b, float halfW, float r, std::initializer_list<float> zs, float width = 1.6f) {
  // Each z gives a pair of wheels. Their centres are one radius high, so they touch y = 0. With
  // halfW = 6 and width 1.6 the centre is at 5.4 and the outer side at 6.2, 0.2 outside the body.
  for (float z : zs)
    for (float s : {-1.0f, 1.0f}) b.cylinder({s * (halfW - width * 0.5f + 0.2f), r, z}, r, width, 0, 8, hex(0x1C1C1C));
}

// z is the body's rear face. The lamps sit 0.05 behind it, so the two surfaces do not coincide.
void tailLights(MeshBuilder& b, float halfW, float y, float z) {
  b.quadFacingNegZ(-halfW + 0.4f, -halfW + 2.0f, y, y + 1.0f, z - 0.05f, hex(0xE63946));
  b.quadFacingNegZ(halfW - 2.0f, halfW - 0.4f, y, y + 1.0f, z - 0.05f, hex(0xE63946));
}

void stripes(MeshBuilder& b, vec3 lo, vec3 hi, int n, vec4 a, vec4 c) {
  // n must be above 0. A width of 14 with 8 stripes gives 1.75 each; an odd n ends in the colour
  // it began with.
  float step = (hi.x - lo.x) / n;
  for (int i = 0; i < n; ++i)
    b.boxLH({lo.x + step * i, lo.y, lo.z}, {lo.x + step * (i + 1), hi.y, hi.z}, (i % 2) ? c : a);
}

void buildTruckJump(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  // A quarter of the length, at most 9. With length 40 the bed runs from z = -20 to 11 and the cab
  // from 11 to 20.
  float cabL = std::min(9.0f, e.z * 0.25f);
  b.setMain(true);
  b.boxLH({-hw, 1.2f, -hl}, {hw, H * 0.5f, hl - cabL}, hex(0xE9A23B));          // flat bed
  b.setMain(false);
  b.boxLH({-hw, H * 0.5f, -hl}, {hw, H * 0.62f, -hl + 0.8f}, hex(0xC77D14));  // tail board
  b.boxLH({-hw, H * 0.5f, -hl}, {-hw + 0.6f, H * 0.6f, hl - cabL}, hex(0xC77D14));
  b.boxLH({hw - 0.6f, H * 0.5f, -hl}, {hw, H * 0.6f, hl - cabL}, hex(0xC77D14));
  b.boxLH({-hw, 1.2f, hl - cabL}, {hw, H, hl}, hex(0x2A6F97));  // cab
  // The window slabs overlap the cab and stick out 0.05 from its face, which is what makes them
  // visible.
  b.boxLH({-hw + 0.5f, H * 0.62f, hl - cabL - 0.05f}, {hw - 0.5f, H * 0.92f, hl - cabL + 0.2f}, hex(0x1D3557));
  b.boxLH({-hw + 0.5f, H * 0.6f, hl - 0.1f}, {hw - 0.5f, H * 0.9f, hl + 0.05f}, hex(0x1D3557));
  // Two axles under the bed and one below the middle of the cab.
  wheels(b, hw, 1.6f, {-hl + 5, -hl + 10, hl - cabL * 0.5f});
  tailLights(b, hw, 2.0f, -hl);
}

void buildTruckSlide(MeshBuilder& b, vec3 e) {
  // With height 18 the space below the trailer is 7.2 high; the dark band further down takes 0.05
  // of it.
  float hw = e.x / 2, hl = e.z / 2, H = e.y, gap = H * 0.4f;
  vec4 post = hex(0x495057);
  // The signs pick a corner, and each choice keeps the low corner below the high one, as boxLH
  // needs for faces that point outwards. The posts stay within the footprint.
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f})
      b.boxLH({sx > 0 ? hw - 1.2f : -hw, 0, sz > 0 ? hl - 1.2f : -hl}, {sx > 0 ? hw : -hw + 1.2f, gap, sz > 0 ? hl : -hl + 1.2f},
              post);
  b.setMain(true);
  b.boxLH({-hw, gap, -hl}, {hw, H, hl}, hex(0xE8E8E8));                       // raised trailer
  b.setMain(false);
  b.boxLH({-hw - 0.1f, gap - 0.05f, -hl - 0.1f}, {hw + 0.1f, gap + 0.6f, hl + 0.1f}, hex(0x343A40));
  // The stripes end where the dark band's rear face begins, so they stand in front of it.
  stripes(b, {-hw, gap, -hl - 0.6f}, {hw, gap + 2.2f, -hl - 0.1f}, 8, hex(0xFFC300), hex(0x1B1B1B));
  b.quadFacingNegZ(-hw + 1.5f, hw - 1.5f, gap + 3.5f, H - 1.5f, -hl - 0.05f, hex(0x4361EE));  // rear sign
  tailLights(b, hw, gap + 2.6f, -hl - 0.1f);
}

void buildOverhang(MeshBuilder& b, vec3 e) {
  // With height 18 the gap is 7.56, the striped bar ends at 11.52 and the sign board fills 12.96
  // to 17.1.
  float hw = e.x / 2, hl = e.z / 2, H = e.y, gap = H * 0.42f;
  vec4 post = hex(0x6C757D);
  b.boxLH({-hw, 0, -0.6f}, {-hw + 1.2f, H, 0.6f}, post);
  b.boxLH({hw - 1.2f, 0, -0.6f}, {hw, H, 0.6f}, post);
  stripes(b, {-hw + 1.2f, gap, -hl}, {hw - 1.2f, gap + H * 0.22f, hl}, 7, hex(0xD62828), hex(0xF8F9FA));
  b.setMain(true);
  b.boxLH({-hw + 1.2f, gap + H * 0.3f, -0.4f}, {hw - 1.2f, H * 0.95f, 0.4f}, hex(0x2B9348));  // sign board
  b.setMain(false);
}

void buildBus(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  b.setMain(true);
  b.boxLH({-hw, 1.5f, -hl}, {hw, H * 0.95f, hl}, hex(0x2A9D8F));
  b.setMain(false);
  // The roof takes the last 5 % of the height, so the bus still ends at e.y.
  b.boxLH({-hw + 0.3f, H * 0.95f, -hl + 0.5f}, {hw - 0.3f, H, hl - 0.5f}, hex(0xE9ECEF));
  vec4 glass = hex(0x1D3557);
  // s chooses both the side and the facing. These quads are one-sided, so the wrong sign would
  // leave the windows culled from outside.
  for (float s : {-1.0f, 1.0f}) b.quadFacingX(s, s * (hw + 0.05f), H * 0.5f, H * 0.82f, -hl + 2, hl - 2, glass);
  b.quadFacingNegZ(-hw + 1, hw - 1, H * 0.5f, H * 0.82f, -hl - 0.05f, glass);
  b.boxLH({-hw, 1.5f, -hl - 0.3f}, {hw, 3.0f, -hl}, hex(0x264653));
  wheels(b, hw, 2.0f, {-hl + 8, hl - 10}, 1.8f);
  // Placed at 3.5, just above the bumper, which ends at 3.0 and reaches further back than the
  // lamps.
  tailLights(b, hw, 3.5f, -hl);
}

void buildParkedTruck(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  // With length 45 the cab is 9.9 long, and the container stops 0.5 short of it.
  float cabL = std::min(10.0f, e.z * 0.22f);
  b.setMain(true);
  b.boxLH({-hw, 2.0f, -hl}, {hw, H, hl - cabL - 0.5f}, hex(0xADB5BD));  // container
  b.setMain(false);
  b.quadFacingX(1, hw + 0.05f, H * 0.45f, H * 0.6f, -hl + 2, hl - cabL - 2.5f, hex(0xD00000));
  b.quadFacingX(-1, -hw - 0.05f, H * 0.45f, H * 0.6f, -hl + 2, hl - cabL - 2.5f, hex(0xD00000));
  // A strip 0.2 wide that reads as the seam between the rear doors.
  b.quadFacingNegZ(-0.1f, 0.1f, 2.2f, H - 0.2f, -hl - 0.05f, hex(0x6C757D));
  b.boxLH({-hw, 1.5f, hl - cabL}, {hw, H * 0.7f, hl}, hex(0xD00000));  // cab
  b.boxLH({-hw + 0.5f, H * 0.45f, hl - 0.1f}, {hw - 0.5f, H * 0.65f, hl + 0.05f}, hex(0x1D3557));
  wheels(b, hw, 2.0f, {-hl + 6, -hl + 11, hl - cabL * 0.5f}, 1.8f);
  tailLights(b, hw, 2.5f, -hl);
}

const vec4 kCarColours[] = {hex(0xD62828), hex(0x1D70A2), hex(0xF1FAEE), hex(0x2A9D8F), hex(0xF4A261), hex(0x6A4C93)};

void buildCar(MeshBuilder& b, vec3 e, uint32_t variant) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  // The 6 has to match the number of entries in kCarColours; a larger one would read past the end.
  vec4 body = kCarColours[variant % 6];
  b.setMain(true);
  b.boxLH({-hw, 0.9f, -hl}, {hw, H * 0.5f, hl}, body);
  b.setMain(false);
  b.setMain(true);
  // The cabin covers -0.45 to 0.35 of the half length, so it sits towards the rear and leaves a
  // longer bonnet.
  b.boxLH({-hw + 0.6f, H * 0.5f, -hl * 0.45f}, {hw - 0.6f, H * 0.95f, hl * 0.35f}, body * vec4(0.9f, 0.9f, 0.9f, 1));
  b.setMain(false);
  vec4 glass = hex(0x22333B);
  b.quadFacingNegZ(-hw + 1.0f, hw - 1.0f, H * 0.55f, H * 0.9f, -hl * 0.45f - 0.05f, glass);
  // The cabin is 0.6 narrower than the body on each side, so 0.55 puts the glass 0.05 outside it.
  for (float s : {-1.0f, 1.0f})
    b.quadFacingX(s, s * (hw - 0.55f), H * 0.56f, H * 0.88f, -hl * 0.4f, hl * 0.3f, glass);
  wheels(b, hw, 1.4f, {-hl + 3.5f, hl - 3.5f}, 1.4f);
  tailLights(b, hw, H * 0.3f, -hl);
}

void buildNewsVan(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  b.setMain(true);
  b.boxLH({-hw, 1.0f, -hl}, {hw, H * 0.82f, hl}, hex(0xF8F9FA));
  b.setMain(false);
  for (float s : {-1.0f, 1.0f})
    b.quadFacingX(s, s * (hw + 0.05f), H * 0.35f, H * 0.55f, -hl + 1, hl - 1, hex(0x0077B6));
  b.quadFacingNegZ(-hw + 0.5f, hw - 0.5f, H * 0.35f, H * 0.55f, -hl - 0.05f, hex(0x0077B6));
  b.boxLH({-hw + 1, H * 0.55f, hl - 0.1f}, {hw - 1, H * 0.78f, hl + 0.05f}, hex(0x22333B));
  // Roof dish on a mast.
  b.boxLH({-0.3f, H * 0.82f, -0.3f}, {0.3f, H * 0.92f, 0.3f}, hex(0x6C757D));
  // The frame both places and tilts the dish, which is why the cylinder itself sits at the origin.
  b.setFrame(T(vec3(0, H * 0.95f, 0)) * Rx(-35));
  b.cylinder({0, 0, 0}, std::min(hw, 3.0f), 0.3f, 1, 10, hex(0xDEE2E6));
  // Without this reset the wheels and lamps would be lifted and tilted with the dish.
  b.setFrame(mat4(1.0f));
  wheels(b, hw, 1.4f, {-hl + 4, hl - 4}, 1.4f);
  tailLights(b, hw, 2.0f, -hl);
}

void buildAuto(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  b.setMain(true);
  b.boxLH({-hw, 1.0f, -hl}, {hw, H * 0.4f, hl * 0.3f}, hex(0x2B9348));          // passenger tub
  b.setMain(false);
  b.setMain(true);
  b.boxLH({-hw * 0.5f, 1.0f, hl * 0.3f}, {hw * 0.5f, H * 0.45f, hl}, hex(0x2B9348));  // nose
  b.setMain(false);
  b.boxLH({-hw, H * 0.85f, -hl}, {hw, H, hl * 0.6f}, hex(0xFFC300));            // canopy
  for (float sx : {-1.0f, 1.0f})
    b.boxLH({sx * hw - 0.25f, H * 0.4f, -hl + 0.2f}, {sx * hw + 0.25f, H * 0.85f, -hl + 0.7f}, hex(0x1B1B1B));
  b.boxLH({-hw * 0.4f, H * 0.4f, hl * 0.55f}, {hw * 0.4f, H * 0.85f, hl * 0.6f}, hex(0x22333B));  // windscreen
  b.cylinder({-hw + 0.6f, 1.1f, -hl + 2.5f}, 1.1f, 1.0f, 0, 8, hex(0x1C1C1C));
  b.cylinder({hw - 0.6f, 1.1f, -hl + 2.5f}, 1.1f, 1.0f, 0, 8, hex(0x1C1C1C));
  // The single front wheel under the nose; wheels() places pairs, so the three are set one by one.
  b.cylinder({0, 1.1f, hl - 1.5f}, 1.1f, 1.0f, 0, 8, hex(0x1C1C1C));
  tailLights(b, hw, H * 0.25f, -hl);
}

void buildRoadBlock(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  for (float s : {-1.0f, 1.0f})
    b.boxLH({s * (hw - 1.0f) - 0.4f, 0, -hl}, {s * (hw - 1.0f) + 0.4f, H * 0.9f, hl}, hex(0x495057));
  stripes(b, {-hw, H * 0.3f, -0.4f}, {hw, H * 0.5f, 0.4f}, 6, hex(0xD62828), hex(0xF8F9FA));
  // Starts with the other colour, so the two boards' stripes alternate against each other.
  stripes(b, {-hw, H * 0.65f, -0.4f}, {hw, H * 0.85f, 0.4f}, 6, hex(0xF8F9FA), hex(0xD62828));
}

void buildGate(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  b.boxLH({-hw, 0, -hl}, {-hw + 1.5f, H, hl}, hex(0x343A40));
  b.boxLH({hw - 1.5f, 0, -hl}, {hw, H, hl}, hex(0x343A40));
  stripes(b, {-hw + 1.5f, H * 0.45f, -0.4f}, {hw - 1.5f, H * 0.6f, 0.4f}, 8, hex(0xF8F9FA), hex(0xD62828));
  // The boxes on the posts rise 1 above e.y: a gate of height 12 ends at 13.
  b.box({-hw + 0.75f, H + 0.5f, 0}, {1.6f, 1.0f, 1.6f}, hex(0xFFC300));
  b.box({hw - 0.75f, H + 0.5f, 0}, {1.6f, 1.0f, 1.6f}, hex(0xFFC300));
}

void buildBin(MeshBuilder& b, vec3 e) {
  // The smaller of the two sides, so the round bin stays within its footprint.
  float r = std::min(e.x, e.z) * 0.5f, H = e.y;
  b.setMain(true);
  b.cylinder({0, H * 0.45f, 0}, r * 0.9f, H * 0.9f, 1, 10, hex(0x386641));
  b.setMain(false);
  b.cylinder({0, H * 0.93f, 0}, r, H * 0.08f, 1, 10, hex(0x6A994E));
  b.box({0, H * 0.99f, 0}, {r * 0.8f, H * 0.04f, r * 0.3f}, hex(0x283618));
}

void buildCart(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  b.setMain(true);
  b.boxLH({-hw, 2.0f, -hl}, {hw, H * 0.45f, hl}, hex(0x9C6644));
  b.setMain(false);
  const vec4 goods[] = {hex(0xF94144), hex(0xF9C74F), hex(0x90BE6D), hex(0xF8961E)};
  // i % 2 picks the side along x and i / 2 the end along z, one heap for each quarter of the tray.
  // The heaps start just below the tray's top, so no gap shows.
  for (int i = 0; i < 4; ++i)
    b.box({-hw * 0.5f + (i % 2) * hw, H * 0.5f, -hl * 0.5f + (i / 2) * hl}, {hw * 0.8f, H * 0.12f, hl * 0.8f}, goods[i]);
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f})
      b.boxLH({sx * hw - 0.2f, H * 0.45f, sz * hl - 0.2f}, {sx * hw + 0.2f, H * 0.9f, sz * hl + 0.2f}, hex(0x582F0E));
  stripes(b, {-hw - 0.5f, H * 0.9f, -hl - 0.5f}, {hw + 0.5f, H, hl + 0.5f}, 5, hex(0xE63946), hex(0xF1FAEE));
  // One axle at the middle of the cart.
  wheels(b, hw, 1.8f, {0}, 0.6f);
}

void buildManhole(MeshBuilder& b, vec3 e) {
  float r = std::min(e.x, e.z) * 0.5f;
  // Keeps the rim at least 0.05 high when the extent is flat.
  float y = std::max(0.05f, e.y);
  b.cylinder({0, y * 0.5f, 0}, r, y, 1, 16, hex(0x6C757D));
  // There is no hole in the mesh: the pit is a black disc 0.02 above the rim's top, high enough
  // not to coincide with it.
  b.discUp({0, y + 0.02f, 0}, r * 0.82f, 16, hex(0x050505));
}

// ---- pick-ups -----------------------------------------------------------------------------

void buildCoin(MeshBuilder& b, vec3 e, bool mega) {
  float r = std::min(e.x, e.y) * 0.5f, t = e.z;
  vec4 gold = hex(0xFFC300), rim = hex(0xE09F00);
  b.cylinder({0, 0, 0}, r, t, 2, 14, rim);
  b.setMain(true);
  // Thicker than the rim, 0.92 against 0.8 for the default coin, so its faces stand out in front.
  // It alone takes the object's colour.
  b.cylinder({0, 0, 0}, r * 0.78f, t * 1.15f, 2, 14, gold);
  b.setMain(false);
  if (mega) {
    // A star on both faces.
    for (float s : {-1.0f, 1.0f})
      for (int i = 0; i < 5; ++i) {
        // The first tip points straight up and the inner corners lie 36 degrees to either side. At
        // 0.62 of the thickness the star floats just in front of the gold face, which is at 0.575.
        float a0 = 2 * kPi * i / 5 + kPi / 2, a1 = a0 + 2 * kPi / 10, a2 = a0 - 2 * kPi / 10;
        vec3 tip(std::cos(a0) * r * 0.65f, std::sin(a0) * r * 0.65f, s * t * 0.62f);
        vec3 l(std::cos(a1) * r * 0.26f, std::sin(a1) * r * 0.26f, s * t * 0.62f);
        vec3 q(std::cos(a2) * r * 0.26f, std::sin(a2) * r * 0.26f, s * t * 0.62f);
        vec3 c(0, 0, s * t * 0.62f);
        // Seen from behind the corners run the other way round, so the order is swapped to keep
        // the back star facing out.
        if (s < 0) {
          b.tri(c, l, tip, hex(0xFFF3B0));
          b.tri(c, tip, q, hex(0xFFF3B0));
        } else {
          b.tri(c, tip, l, hex(0xFFF3B0));
          b.tri(c, q, tip, hex(0xFFF3B0));
        }
      }
  }
}

void buildMagnet(MeshBuilder& b, vec3 e) {
  float w = e.x, h = e.y, d = e.z;
  vec4 red = hex(0xD62828), steel = hex(0xDEE2E6);
  b.setMain(true);
  // The bar at the bottom joins two arms that open upwards; the top quarter of each arm is the
  // steel pole.
  b.boxLH({-w * 0.5f, -h * 0.5f, -d * 0.5f}, {w * 0.5f, -h * 0.25f, d * 0.5f}, red);
  b.setMain(false);
  b.setMain(true);
  b.boxLH({-w * 0.5f, -h * 0.25f, -d * 0.5f}, {-w * 0.2f, h * 0.25f, d * 0.5f}, red);
  b.setMain(false);
  b.setMain(true);
  b.boxLH({w * 0.2f, -h * 0.25f, -d * 0.5f}, {w * 0.5f, h * 0.25f, d * 0.5f}, red);
  b.setMain(false);
  b.boxLH({-w * 0.5f, h * 0.25f, -d * 0.5f}, {-w * 0.2f, h * 0.5f, d * 0.5f}, steel);
  b.boxLH({w * 0.2f, h * 0.25f, -d * 0.5f}, {w * 0.5f, h * 0.5f, d * 0.5f}, steel);
}

// c is the middle of the skate's underside, not its centre: everything rises from c.y to c.y +
// e.y.
void buildSkate(MeshBuilder& b, vec3 c, vec3 e, vec4 boot) {
  b.setMain(true);
  b.boxLH(c + vec3(-e.x * 0.5f, e.y * 0.3f, -e.z * 0.5f), c + vec3(e.x * 0.5f, e.y * 0.55f, e.z * 0.5f), boot);
  b.setMain(false);
  b.setMain(true);
  b.boxLH(c + vec3(-e.x * 0.5f, e.y * 0.55f, -e.z * 0.5f), c + vec3(e.x * 0.5f, e.y, -e.z * 0.05f), boot);
  b.setMain(false);
  // The wheels fill the lowest 30 % of the height, exactly up to where the boot begins.
  for (float z : {-0.35f, 0.35f})
    b.cylinder(c + vec3(0, e.y * 0.15f, z * e.z), e.y * 0.15f, e.x * 0.9f, 0, 8, hex(0xFFD60A));
}

void buildGliderWing(MeshBuilder& b, vec3 e, vec4 sail, vec4 edge) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  vec3 nose(0, H * 0.5f, hl), lt(-hw, H * 0.2f, -hl), rt(hw, H * 0.2f, -hl), back(0, H * 0.35f, -hl * 0.6f);
  // Both sides of the sail.
  b.setMain(true);
  // The sail has no thickness, so each half is drawn twice with opposite windings; with one alone
  // it would vanish from the other side. The lighter triangle faces up and the darker one down.
  b.tri(nose, back, lt, sail);
  b.setMain(false);
  b.setMain(true);
  b.tri(nose, lt, back, sail * vec4(0.8f, 0.8f, 0.8f, 1));
  b.setMain(false);
  b.setMain(true);
  b.tri(nose, rt, back, sail);
  b.setMain(false);
  b.setMain(true);
  b.tri(nose, back, rt, sail * vec4(0.8f, 0.8f, 0.8f, 1));
  b.setMain(false);
  b.box({0, H * 0.4f, 0}, {0.3f, 0.3f, e.z * 0.9f}, edge);
  // The control bar hangs at the bottom of the extent, and the two uprights that follow meet its
  // ends.
  b.box({0, -H * 0.5f, hl * 0.2f}, {hw * 0.3f, 0.25f, 0.25f}, edge);
  b.box({-hw * 0.15f, 0, hl * 0.2f}, {0.2f, H, 0.2f}, edge);
  b.box({hw * 0.15f, 0, hl * 0.2f}, {0.2f, H, 0.2f}, edge);
}

void buildHelicopter(MeshBuilder& b, vec3 e, float time) {
  // Limited by both width and length so that the cabin stays slim: the default extent gives
  // min(6.5, 3.6) = 3.6.
  float hl = e.z / 2, hh = e.y / 2, bw = std::min(e.x * 0.25f, e.z * 0.12f);
  float rotor = std::min(e.x, e.z) * 0.5f;
  vec4 body = hex(0x3D405B), glass = hex(0x81B29A);
  b.setMain(true);
  b.boxLH({-bw, -hh * 0.5f, -hl * 0.2f}, {bw, hh * 0.5f, hl * 0.55f}, body);
  b.setMain(false);
  b.boxLH({-bw * 0.8f, -hh * 0.35f, hl * 0.55f}, {bw * 0.8f, hh * 0.35f, hl * 0.75f}, glass);
  b.setMain(true);
  b.boxLH({-0.8f, -0.2f, -hl}, {0.8f, hh * 0.3f, -hl * 0.2f}, body);  // tail boom
  b.setMain(false);
  b.boxLH({-0.3f, 0, -hl}, {0.3f, hh * 0.9f, -hl + 2.5f}, hex(0xE07A5F));
  for (float s : {-1.0f, 1.0f}) {
    b.boxLH({s * bw - 0.3f, -hh, -hl * 0.3f}, {s * bw + 0.3f, -hh + 0.4f, hl * 0.5f}, hex(0x222222));
    b.boxLH({s * bw - 0.2f, -hh + 0.4f, 0}, {s * bw + 0.2f, -hh * 0.5f, 0.4f}, hex(0x222222));
  }
  b.box({0, hh * 0.6f, hl * 0.1f}, {1.0f, hh * 0.3f, 1.0f}, hex(0x222222));
  // Four turns per unit of time, wrapped to below 360. The tail rotor uses twice this angle, and
  // the wrap stays unseen there too because it skips 720 degrees.
  float a = std::fmod(time * 1440.0f, 360.0f);
  // Two crossed bars make four blades. Each is 1.9 times the radius long, 24.7 at the default
  // extent, inside the width of 26.
  for (float k : {0.0f, 90.0f}) {
    b.setFrame(T(vec3(0, hh * 0.8f, hl * 0.1f)) * Ry(a + k));
    b.box({0, 0, 0}, {0.6f, 0.15f, rotor * 1.9f}, hex(0x111111));
  }
  b.setFrame(T(vec3(0.5f, hh * 0.4f, -hl + 1.2f)) * Rx(a * 2));
  b.box({0, 0, 0}, {0.1f, std::min(4.0f, hh * 0.8f), 0.4f}, hex(0x111111));
  b.setFrame(mat4(1.0f));
}

void buildBike(MeshBuilder& b, vec3 e) {
  float hw = e.x / 2, hl = e.z / 2, H = e.y;
  // Limited by height and length; the default extent gives 2.24. The wheels then touch y = 0 and
  // end exactly at the front and back of the extent.
  float r = std::min(H * 0.28f, hl * 0.35f);
  b.cylinder({0, r, -hl + r}, r, hw * 0.6f, 0, 12, hex(0x1C1C1C));
  b.cylinder({0, r, hl - r}, r, hw * 0.6f, 0, 12, hex(0x1C1C1C));
  b.setMain(true);
  b.boxLH({-hw * 0.45f, r * 0.9f, -hl + r}, {hw * 0.45f, H * 0.55f, hl - r * 1.2f}, hex(0xE63946));
  b.setMain(false);
  b.boxLH({-hw * 0.4f, H * 0.55f, -hl * 0.5f}, {hw * 0.4f, H * 0.62f, hl * 0.05f}, hex(0x1B1B1B));  // seat
  b.boxLH({-hw * 0.5f, H * 0.5f, hl * 0.15f}, {hw * 0.5f, H * 0.75f, hl * 0.45f}, hex(0xF1FAEE));   // tank
  b.boxLH({-hw, H * 0.85f, hl * 0.5f}, {hw, H * 0.92f, hl * 0.6f}, hex(0xADB5BD));                  // handlebar
  b.boxLH({-0.3f, r, hl * 0.5f}, {0.3f, H * 0.88f, hl * 0.6f}, hex(0xADB5BD));
  b.box({0, H * 0.7f, hl * 0.7f}, {hw * 0.5f, H * 0.12f, 0.6f}, hex(0xFFF3B0));
  b.boxLH({hw * 0.3f, r * 1.2f, -hl}, {hw * 0.6f, r * 1.6f, -hl * 0.3f}, hex(0x6C757D));  // exhaust pipe
}

void buildExhaust(MeshBuilder& b, vec3 e, bool second) {
  vec4 hot = hex(0xFFD166, 1.0f), warm = hex(0xF77F00, 0.7f);
  // Never switched off, so the object's colour replaces the whole flame.
  b.setMain(true);
  if (!second) {
    b.sphere({0, 0, 0}, {e.x * 0.5f, e.y * 0.5f, e.z * 0.35f}, 4, 8, warm);
    b.sphere({0, 0, e.z * 0.2f}, {e.x * 0.3f, e.y * 0.3f, e.z * 0.2f}, 3, 6, hot);
  } else {
    // At the default extent this frame is 8 long and 2.1 wide, against 5.6 and 3 for the first, so
    // alternating the two makes the flame flicker.
    b.sphere({0, 0, -e.z * 0.1f}, {e.x * 0.35f, e.y * 0.35f, e.z * 0.5f}, 4, 8, warm);
    b.sphere({0, 0, e.z * 0.15f}, {e.x * 0.2f, e.y * 0.2f, e.z * 0.3f}, 3, 6, hot);
  }
}

void buildTree(MeshBuilder& b, vec3 e) {
  float H = e.y, r = std::min(e.x, e.z) * 0.5f;
  b.boxLH({-r * 0.6f, 0, -r * 0.6f}, {r * 0.6f, 1.2f, r * 0.6f}, hex(0x8D99AE));
  b.cylinder({0, H * 0.3f, 0}, r * 0.12f, H * 0.6f, 1, 6, hex(0x6F4518));
  b.setMain(true);
  // The crown spans 0.4 to 1.0 of the height, and the trunk reaches 0.6, so its top is hidden
  // inside.
  b.gem({0, H * 0.7f, 0}, r, H * 0.3f, 7, hex(0x40916C));
  b.setMain(false);
}

void buildLamp(MeshBuilder& b, vec3 e) {
  float H = e.y, w = std::max(0.3f, e.x * 0.25f);
  b.boxLH({-w, 0, -w}, {w, H, w}, hex(0x3C3C3C));
  // At least w, so a very short extent cannot put the arm's end behind the post.
  float arm = std::max(w, e.z * 0.5f - 0.7f);
  b.boxLH({-w, H - 0.6f, -w}, {w, H, arm}, hex(0x3C3C3C));
  b.box({0, H - 0.8f, arm - 0.5f}, {1.2f, 0.5f, 1.4f}, hex(0xFFF3B0));
}

}  // namespace

void buildUnknown(glm::vec3 size, Mesh& out) {
  out.clear();
  MeshBuilder b(out);
  // Each side is raised to at least 0.01, so a zero or negative size still gives a proper box.
  b.box({0, 0, 0}, glm::max(size, vec3(0.01f)), hex(0xFF00FF));
  out.finish();
}

// Rebuilds out from scratch for one kind: clears it, lets the branch for the name add its shapes,
// then closes the mesh. The shapes lie relative to the object's position, according to the kind's
// placement. variant affects the street pieces and the car, anim the characters and time the
// helicopter. A new kind needs a branch here as well as its entry in kModelKinds.
void buildModel(const ModelKind& kind, glm::vec3 e, uint32_t variant, const AnimationView& anim, float time, Mesh& out,
                float ahead) {
  out.clear();
  // Has to follow clear(), which sets ahead back to 1.
  out.ahead = ahead;
  MeshBuilder b(out);
  std::string_view k = kind.name;
  if (k == "road") {
    buildStreet(b, e, variant);
    buildBuildings(b, e, variant, ahead);
  } else if (k == "road_plain") {
    buildStreet(b, e, variant);
  } else if (k == "buildings") {
    buildBuildings(b, e, variant, ahead);
  } else if (k == "lamp") {
    buildLamp(b, e);
  } else if (k == "tree") {
    buildTree(b, e);
  } else if (k == "truck_jump") {
    buildTruckJump(b, e);
  } else if (k == "truck_slide") {
    buildTruckSlide(b, e);
  } else if (k == "overhang") {
    buildOverhang(b, e);
  } else if (k == "bus") {
    buildBus(b, e);
  } else if (k == "parked_truck") {
    buildParkedTruck(b, e);
  } else if (k == "car") {
    buildCar(b, e, variant);
  } else if (k == "news_van") {
    buildNewsVan(b, e);
  } else if (k == "auto") {
    buildAuto(b, e);
  } else if (k == "road_block") {
    buildRoadBlock(b, e);
  } else if (k == "gate") {
    buildGate(b, e);
  } else if (k == "bin") {
    buildBin(b, e);
  } else if (k == "cart") {
    buildCart(b, e);
  } else if (k == "manhole") {
    buildManhole(b, e);
  } else if (k == "coin" || k == "mega_coin") {
    buildCoin(b, e, k == "mega_coin");
  } else if (k == "diamond") {
    // Stays on to the end, as the gem is the last shape of this model.
    b.setMain(true);
    b.gem({0, 0, 0}, std::min(e.x, e.z) * 0.5f, e.y * 0.5f, 6, hex(0x4CC9F0));
  } else if (k == "magnet") {
    buildMagnet(b, e);
  } else if (k == "skates") {
    // The pick-up is centred on its position, so the undersides start half the height below it;
    // the worn roller_skates pass 0 and stand on it.
    buildSkate(b, {-e.x * 0.25f, -e.y * 0.5f, 0}, {e.x * 0.4f, e.y, e.z * 0.9f}, hex(0xF72585));
    buildSkate(b, {e.x * 0.25f, -e.y * 0.5f, 0}, {e.x * 0.4f, e.y, e.z * 0.9f}, hex(0xF72585));
  } else if (k == "glider_pickup") {
    buildGliderWing(b, e, hex(0x06D6A0), hex(0x073B4C));
  } else if (k == "glider") {
    buildGliderWing(b, e, hex(0xFF6D00), hex(0x3C3C3C));
  } else if (k == "helicopter") {
    buildHelicopter(b, e, time);
  } else if (k == "lisel") {
    buildLisel(b, e, poseFor(k, anim));
  } else if (k == "tovan" || k == "goon" || k == "chaser") {
    buildHumanoid(b, e, lookFor(k), poseFor(k, anim));
  } else if (k == "bike") {
    buildBike(b, e);
  } else if (k == "exhaust_a" || k == "exhaust_b") {
    buildExhaust(b, e, k == "exhaust_b");
  } else if (k == "roller_skates") {
    buildSkate(b, {-e.x * 0.25f, 0, 0}, {e.x * 0.35f, e.y, e.z}, hex(0xF72585));
    buildSkate(b, {e.x * 0.25f, 0, 0}, {e.x * 0.35f, e.y, e.z}, hex(0xF72585));
  } else if (k == "mask_effect" || k == "mask_aura") {
    b.setMain(true);
    b.sphere({0, 0, 0}, e * 0.5f, 6, 10, hex(0xFFD60A));
  } else if (k == "shadow" || k == "blob_shadow") {
    // Unit disc stretched to the footprint.
    b.setMain(true);
    // Stretches the unit disc in x and z and leaves y alone, so the height given below is the real
    // one.
    b.setFrame(glm::scale(mat4(1.0f), vec3(e.x * 0.5f, 1, e.z * 0.5f)));
    // At least 0.04 above the position, which keeps the shadow off a road surface at the same
    // height.
    b.softDisc({0, std::max(0.04f, e.y), 0}, 1.0f, 14, hex(0x000000));
    b.setFrame(mat4(1.0f));
  } else if (k == "glow") {
    buildPickupGlow(b, e);
  } else if (k == "coin_sparkle" || k == "magnet_sparkle" || k == "diamond_sparkle") {
    // A ring of small gems bursting round the runner.
    vec4 c = k == "coin_sparkle" ? hex(0xFFD60A) : k == "magnet_sparkle" ? hex(0xE63946) : hex(0x4CC9F0);
    b.setMain(true);
    for (int i = 0; i < 8; ++i) {
      float a = 2 * kPi * i / 8;
      // Eight gems 45 degrees apart, alternately a quarter of the height below and above the
      // middle.
      vec3 p(std::cos(a) * e.x * 0.4f, (i % 2 ? 0.25f : -0.25f) * e.y, std::sin(a) * e.z * 0.4f);
      b.gem(p, std::min(e.x, e.z) * 0.08f, e.y * 0.1f, 4, c);
    }
  } else {
    // Reached by a kind that is listed in kModelKinds but has no branch above; the magenta makes
    // it easy to spot.
    b.box({0, 0, 0}, e, hex(0xFF00FF));
  }
  // Must come before finish(), which would otherwise measure bounds without the shapes kept aside.
  b.endHiddenAhead();
  out.finish();
}

}  // namespace desktop
