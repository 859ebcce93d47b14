// Temporary bodies of player operations whose real versions are still being written, so that
// the game links meanwhile. Each entry goes away when its real version lands in
// PlayerInput.cpp, PlayerPowerUps.cpp or PlayerCrash.cpp.
#include "runner/PlayerController.h"

namespace velmora {

}  // namespace velmora
