// Loads another level after a pause of game time: the start level uses it to move on.
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Time.h"

namespace engine {

class LoadLevelAfter : public Component {
 public:
  int level = 1;
  double seconds = 0;
  void configure(const ComponentConfig& cfg) override {
    level = cfg.integer("level", level);
    seconds = cfg.num("seconds", seconds, limits::kWaitSeconds);
  }
  void start() override { startAt_ = Time::time(); }
  void update() override {
    if (!done_ && Time::time() - startAt_ >= seconds) {
      done_ = true;
      Engine::LoadLevel(level);
    }
  }

 private:
  double startAt_ = 0;
  bool done_ = false;
};

VELMORA_COMPONENT(LoadLevelAfter);

}  // namespace engine
