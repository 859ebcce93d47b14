// Temporary bodies of player operations whose real versions are still being written, so that
// the game links meanwhile. Each entry goes away when its real version lands in
// PlayerInput.cpp, PlayerPowerUps.cpp or PlayerCrash.cpp.
#include "runner/PlayerController.h"

namespace velmora {

// built with the input work
void PlayerController::UserInput() {}
// built with the input work
void PlayerController::ResetInput() {}

// built with the crash work
bool PlayerController::ServeCrashRequests() { return false; }
// built with the crash work
void PlayerController::PlayerStumble() {}
// built with the crash work
void PlayerController::PlayerFallBack() {}
// built with the crash work
void PlayerController::PlayerFallFront() {}
// built with the crash work
void PlayerController::PlayerFallStumble() {}
// built with the crash work
void PlayerController::PlayerFallInPit() {}
// built with the crash work
void PlayerController::PlayerVehicleHit() {}
// built with the crash work
void PlayerController::PlayerEnemyHit() {}
// built with the crash work
void PlayerController::PlayerDies() {}
// built with the crash work
void PlayerController::PlayerEndCutscene() {}
// built with the crash work
void PlayerController::PlayerRevive() {}
// built with the crash work
void PlayerController::GenerateChasingEnemy(float /*zPositionLag*/) {}
// built with the crash work
void PlayerController::hideIngameHudScreen() {}
// built with the crash work
void PlayerController::callScoreScreen() {}
// built with the crash work
void PlayerController::FallBackStep() {}
// built with the crash work
void PlayerController::FallFrontStep() {}
// built with the crash work
void PlayerController::FallStumbleStep() {}
// built with the crash work
void PlayerController::FallInPitStep() {}
// built with the crash work
void PlayerController::VehicleHitStep() {}
// built with the crash work
void PlayerController::EnemyHitStep() {}
// built with the crash work
void PlayerController::EndCutsceneStep() {}

}  // namespace velmora
