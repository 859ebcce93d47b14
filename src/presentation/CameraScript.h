#pragma once
// The run camera: the countdown orbit at the start of a run, the following of the character
// (lanes, jumps, glider flight, falls), the crash and cut-scene poses, and the game's music
// source and audio listener, handed to the rest of the game shortly after set-up.
#include "engine/Audio.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Routine.h"

namespace engine {
class GameObject;
class UILabel;
}  // namespace engine

namespace velmora {

class CameraScript : public engine::Component {
 public:
  // ---- Class-wide -------------------------------------------------------------------------
  static inline engine::UILabel* readySetGoTextLabel = nullptr;
  static inline engine::Quat startCameraRotation = engine::identityQuat();
  static inline engine::Vec3 startCameraPostion{0, 0, 0};
  static inline float laneChangingSpeed = 0.1f;  // x per frame of the sideways move
  static inline float rotateSpeed = 1;           // degrees per frame of the countdown orbit
  static inline bool resetCameraY = false;
  static inline bool cameraSet = false;
  static inline bool restartCamera = false;
  static inline bool directSet = false;
  static inline engine::AudioListener* audioListener = nullptr;
  static inline engine::AudioSource* audioSource = nullptr;
  static inline CameraScript* cameraScriptObject = nullptr;

  // ---- Settings and tuning --------------------------------------------------------------
  engine::GameObject* readySetGoTextObject = nullptr;
  float laneLeftX = -13, laneCenterX = 0, laneRightX = 13;
  engine::Quat cameraRotation = engine::identityQuat();
  engine::Quat cameraGliderRotation = engine::identityQuat();
  float cameraY = 23;
  float cameraZ = -30;
  float cameraPitZ = -25;
  float camerafallBackZ = -25;
  float cameraJumpY = 30;
  float cameraGliderY = 100;
  float tempLaneX = 0;
  engine::GameObject* endCutRotation = nullptr;

  // ---- Component ----------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  void ResetCamera();
  void DirectSetPos();
  void MoveLeft();
  void MoveRight();
  void MoveUpJump();
  void ResetCameraYJump();
  void MoveUpGlider();
  void ResetCameraYGlider();
  engine::Routine ToresolveStart();

 private:
  void Countdown();
  void Follow();
};

}  // namespace velmora
