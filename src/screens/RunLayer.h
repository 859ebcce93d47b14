#pragma once
// Marks a layer drawn over the road that belongs to the run itself: the screen flash, the
// tutorial's arrows and messages. Such a layer shows only while the run's own pages are up and
// the run is not counting down to a resume, so that a pause page, the save-me page or a menu is
// never drawn under a frozen flash or a stale message. Its widgets keep their state (a fade
// frozen by the paused clock goes on where it stopped); only their drawing and their weight as
// a cover over buttons are switched.
#include <vector>

#include "engine/Component.h"

namespace engine {
class UIWidget;
}

namespace velmora {

class RunLayer : public engine::Component {
 public:
  void start() override;
  void update() override;
  // Whether layers of the run show now.
  static bool runShowing();

 private:
  void collect(engine::GameObject& o);
  std::vector<engine::UIWidget*> widgets_;  // this object's and its descendants', found once
  std::vector<bool> own_;                   // what each widget's own switch says, kept while hidden
  bool hidden_ = false;
};

}  // namespace velmora
