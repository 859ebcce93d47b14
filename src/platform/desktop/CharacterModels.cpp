/*
 * Builds one runner from coloured boxes, each placed in the frame of the joint it hangs from. Four
 * small helpers make single moves and turns, and the build function multiplies them into chains: a
 * root carries the whole body, the legs, skirt and torso hang from the root, and the head and arms
 * hang from the torso. A frame or main-colour flag set on the builder holds for the boxes after
 * it, so each is set before its boxes, and both are put back by the end.
 */
#include "platform/desktop/CharacterModels.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace desktop {

using glm::mat4;
using glm::vec3;
using glm::vec4;

namespace {

// In a product the rightmost matrix acts on a point first: T(joint) * Rx(angle) turns a limb about
// its own joint and then moves it into place. Swapped, the limb would circle the parent's origin.
mat4 T(vec3 v) { return glm::translate(mat4(1.0f), v); }
mat4 Rx(float deg) { return glm::rotate(mat4(1.0f), glm::radians(deg), vec3(1, 0, 0)); }
mat4 Ry(float deg) { return glm::rotate(mat4(1.0f), glm::radians(deg), vec3(0, 1, 0)); }
mat4 Rz(float deg) { return glm::rotate(mat4(1.0f), glm::radians(deg), vec3(0, 0, 1)); }

}  // namespace

// Lengths are fractions of the extent, so the runner scales with it; y = 0 is the ground and the
// face looks towards +z.
void buildLisel(MeshBuilder& b, vec3 e, const Pose& P) {
  const float h = e.y, w = e.x, d = e.z;
  const vec4 skin = hex(0xF3CDAF), hair = hex(0xF2B632), hairDark = hex(0xC98A16), jacket = hex(0xD7263D),
             stripe = hex(0xF8F8F8), inner = hex(0xFFFFFF), skirt = hex(0x5A189A), leggings = hex(0x22203A),
             shoes = hex(0xFFD23F), soles = hex(0xFFFFFF), band = hex(0xFF4D9D), eye = hex(0x1A1A1A),
             lips = hex(0xD0506A);

  // Read from the right: the body rolls and pitches about the point pivot * h above the ground,
  // then yaws about the vertical axis, then is lifted. Lift and pivot are fractions of the height,
  // so a pivot of 0.5 keeps the middle of the body in place.
  mat4 root = T(vec3(0, P.lift * h, 0)) * Ry(P.yaw) * T(vec3(0, P.pivot * h, 0)) * Rx(P.pitch) * Rz(P.roll) *
              T(vec3(0, -P.pivot * h, 0));
  const float hy = 0.47f * h;  // hip height: the shared skeleton's, so the clips fit

  // Legs: thin, in leggings, with chunky trainers.
  for (int i = 0; i < 2; ++i) {
    // Index 0 is the +x side, here and in the arm loop.
    const float sx = i == 0 ? 1.0f : -1.0f;
    // A negative turn about x swings a hanging limb towards +z, so a positive hip angle brings the
    // leg forward; the knee has no minus and folds the shin back.
    mat4 leg = root * T(vec3(sx * 0.09f * w, hy, 0)) * Rx(-P.hip[i]);
    b.setFrame(leg);
    b.box({0, -0.115f * h, 0}, {0.14f * w, 0.25f * h, 0.26f * d}, leggings);
    mat4 shin = leg * T(vec3(0, -0.235f * h, 0)) * Rx(P.knee[i]);
    b.setFrame(shin);
    b.box({0, -0.105f * h, 0}, {0.12f * w, 0.22f * h, 0.22f * d}, leggings);
    b.box({0, -0.2f * h, 0.06f * d}, {0.17f * w, 0.05f * h, 0.5f * d}, shoes);
    // Standing straight, the sole ends at 0.47 - 0.235 - 0.228 - 0.0075, about 0 of the height: on
    // the ground.
    b.box({0, -0.228f * h, 0.07f * d}, {0.18f * w, 0.015f * h, 0.54f * d}, soles);
  }

  // Pleated skirt: a flared ring of panels round the hips.
  b.setFrame(root);
  b.box({0, hy + 0.02f * h, 0}, {0.36f * w, 0.07f * h, 0.32f * d}, skirt);
  for (int i = 0; i < 8; ++i) {
    const float a = glm::radians(45.0f * static_cast<float>(i) + 22.5f);
    const float rx = 0.25f * w, rz = 0.22f * d;
    // The same angle places a panel on the ellipse and turns its thin side outwards. The ring
    // hangs from the root, so it follows neither the legs nor the torso's twist.
    b.setFrame(root * T(vec3(std::sin(a) * rx, hy - 0.04f * h, std::cos(a) * rz)) * Ry(glm::degrees(a)));
    b.box({0, 0, 0}, {0.16f * w, 0.12f * h, 0.03f * d}, i % 2 ? skirt : skirt * vec4(0.8f, 0.8f, 0.8f, 1));
  }

  // Torso: a slim white top under a cropped, open jacket.
  mat4 torso = root * T(vec3(0, hy, 0)) * Rx(P.torsoPitch) * Ry(P.torsoYaw);
  b.setFrame(torso);
  b.box({0, 0.12f * h, 0}, {0.3f * w, 0.22f * h, 0.3f * d}, inner);
  b.setMain(true);
  b.box({0.12f * w, 0.19f * h, 0}, {0.14f * w, 0.2f * h, 0.36f * d}, jacket);
  b.box({-0.12f * w, 0.19f * h, 0}, {0.14f * w, 0.2f * h, 0.36f * d}, jacket);
  // This back piece ends at 0.14 d in front, behind the white top's 0.15 d, so the top shows in
  // the 0.1 w gap between the two side pieces.
  b.box({0, 0.19f * h, -0.02f * d}, {0.38f * w, 0.2f * h, 0.32f * d}, jacket);
  b.setMain(false);
  b.box({0, 0.1f * h, 0.01f * d}, {0.34f * w, 0.03f * h, 0.34f * d}, stripe);  // the jacket's hem band

  // Head, with a slim neck.
  mat4 head = torso * T(vec3(0, 0.31f * h, 0)) * Ry(P.headYaw);
  b.setFrame(head);
  b.box({0, 0.0f, 0}, {0.09f * w, 0.05f * h, 0.12f * d}, skin);
  b.box({0, 0.1f * h, 0}, {0.27f * w, 0.16f * h, 0.46f * d}, skin);
  // The face ends at 0.23 d; eyes and lips start there and stand out by 0.01 d, or the skin would
  // hide them.
  b.box({0.06f * w, 0.115f * h, 0.235f * d}, {0.045f * w, 0.025f * h, 0.01f * d}, eye);
  b.box({-0.06f * w, 0.115f * h, 0.235f * d}, {0.045f * w, 0.025f * h, 0.01f * d}, eye);
  b.box({0, 0.055f * h, 0.235f * d}, {0.07f * w, 0.012f * h, 0.01f * d}, lips);
  // Hair: crown, a fringe over the brow, locks down both cheeks to the shoulders, the back.
  b.box({0, 0.19f * h, -0.01f * d}, {0.31f * w, 0.05f * h, 0.52f * d}, hair);
  b.box({0, 0.165f * h, 0.235f * d}, {0.27f * w, 0.035f * h, 0.04f * d}, hair);
  b.box({0.15f * w, 0.07f * h, 0.05f * d}, {0.05f * w, 0.22f * h, 0.38f * d}, hair);
  b.box({-0.15f * w, 0.07f * h, 0.05f * d}, {0.05f * w, 0.22f * h, 0.38f * d}, hair);
  b.box({0, 0.07f * h, -0.25f * d}, {0.32f * w, 0.24f * h, 0.06f * d}, hairDark);
  b.box({0, 0.2f * h, 0}, {0.32f * w, 0.02f * h, 0.53f * d}, band);  // headband
  // High ponytail: tie, then a long tail that swings a little against the run.
  b.box({0, 0.2f * h, -0.28f * d}, {0.08f * w, 0.04f * h, 0.08f * d}, band);
  b.setFrame(head * T(vec3(0, 0.2f * h, -0.3f * d)) * Rx(-20 - 0.5f * P.torsoPitch));
  b.box({0, -0.11f * h, -0.04f * d}, {0.11f * w, 0.22f * h, 0.12f * d}, hair);
  b.box({0, -0.24f * h, -0.05f * d}, {0.07f * w, 0.07f * h, 0.08f * d}, hairDark);

  // Arms: narrow shoulders; jacket sleeves with a white stripe, bare hands.
  for (int i = 0; i < 2; ++i) {
    const float sx = i == 0 ? 1.0f : -1.0f;
    // The arm swings first and is then spread sideways; sx mirrors the spread, so a positive
    // armOut moves either arm away from the body.
    mat4 arm = torso * T(vec3(sx * 0.25f * w, 0.27f * h, 0)) * Rz(sx * P.armOut[i]) * Rx(-P.shoulder[i]);
    b.setFrame(arm);
    b.setMain(true);
    b.box({0, -0.085f * h, 0}, {0.11f * w, 0.18f * h, 0.2f * d}, jacket);
    b.setMain(false);
    b.box({sx * 0.057f * w, -0.085f * h, 0}, {0.01f * w, 0.18f * h, 0.06f * d}, stripe);
    mat4 fore = arm * T(vec3(0, -0.17f * h, 0)) * Rx(-P.elbow[i]);
    b.setFrame(fore);
    b.setMain(true);
    b.box({0, -0.07f * h, 0}, {0.1f * w, 0.15f * h, 0.18f * d}, jacket);
    b.setMain(false);
    b.box({sx * 0.052f * w, -0.07f * h, 0}, {0.01f * w, 0.15f * h, 0.06f * d}, stripe);
    b.box({0, -0.165f * h, 0}, {0.1f * w, 0.055f * h, 0.16f * d}, skin);
  }
  // Boxes added to the same builder later must not land in the last forearm's frame.
  b.setFrame(mat4(1.0f));
}

}  // namespace desktop
