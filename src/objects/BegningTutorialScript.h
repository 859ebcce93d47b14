#pragma once
// The first-run tutorial's hint overlay: the arrow and message of the move that is due.
// For now only what the track uses when a run starts and when the game is reset: the live
// overlay and its hide-once flag. The overlay's behaviour comes with the tutorial work; its
// deActivateAll is reached by name ("BegningTutorialScript.deActivateAll") until then.
#include "engine/Component.h"

namespace velmora {

class BegningTutorialScript : public engine::Component {
 public:
  static inline BegningTutorialScript* begningTutorial = nullptr;  // the live overlay

  bool deActivateAllBool = false;  // the hints have been hidden
};

}  // namespace velmora
