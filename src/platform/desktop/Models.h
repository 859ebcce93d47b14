#pragma once
// Builds the mesh of each model kind (see ModelKinds.h) at a given extent, and poses the
// characters from the clip their animation player is playing.
#include <cstdint>
#include <string_view>

#include "platform/desktop/Mesh.h"
#include "platform/desktop/ModelKinds.h"

namespace desktop {

// What an object's animation player shows this frame.
struct AnimationView {
  std::string_view clip;  // "" when nothing plays
  float time = 0;         // playback position in seconds
  float length = 0;       // clip length in seconds (0 if unknown)
};

// A character's joint angles in degrees (see Models.cpp for the sign conventions).
struct Pose {
  float lift = 0;        // root raised by this fraction of the height
  float pivot = 0;       // height fraction about which the root pitch / roll turn
  float pitch = 0;       // whole body: + falls forward
  float roll = 0;        // whole body: + leans left
  float yaw = 0;         // whole body: + turns right
  float torsoPitch = 0;  // + leans forward
  float torsoYaw = 0;
  float headYaw = 0;
  float hip[2]{0, 0};       // right, left: + swings the leg forward
  float knee[2]{0, 0};      // + bends the shin back
  float shoulder[2]{0, 0};  // + raises the arm forward
  float armOut[2]{8, 8};    // + spreads the arm sideways
  float elbow[2]{15, 15};   // + bends the forearm forward
};

// Pose of a character kind for the clip it plays.
Pose poseFor(std::string_view kind, const AnimationView& anim);

// Kinds whose mesh changes every frame (posed characters, turning rotors).
bool isAnimatedKind(std::string_view kind);
// Turn about the vertical axis in degrees per second of game time (spinning pick-ups), 0 if none.
float spinRate(std::string_view kind);

// Builds `kind` at `extent` into out (cleared first). `variant` picks among looks of the same
// kind (the buildings of a street piece); `time` is the game clock in seconds. `ahead` is the
// way along z (1 or -1) of the views for which the part hidden ahead is set aside (Mesh::ahead).
void buildModel(const ModelKind& kind, glm::vec3 extent, uint32_t variant, const AnimationView& anim, float time,
                Mesh& out, float ahead = 1);
// The magenta stand-in for an unknown kind: a box of that size centred on the position.
void buildUnknown(glm::vec3 size, Mesh& out);

}  // namespace desktop
