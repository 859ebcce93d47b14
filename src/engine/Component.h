#pragma once
// Components: behaviour attached to an object. The engine creates them when the level loads
// (or a template is instantiated), calls awake() on all of them (each registers its live
// instance), then start() in ascending setupOrder() (ties keep level order), then update()
// once per frame while the object is active in the hierarchy and the component is enabled.
#include <string>

namespace engine {

class GameObject;
class ComponentConfig;

class Component {
 public:
  virtual ~Component() = default;

  // Registration only: store the live instance in its class-wide pointer.
  virtual void awake() {}
  // Set-up, once. Every component of the level has run awake() before any start().
  virtual void start() {}
  virtual void update() {}
  // A solid contact of this object's collider with another object's collider.
  virtual void onContact(GameObject& /*other*/) {}
  // Another collider entered this object's trigger (or this object entered a trigger).
  virtual void onTriggerEnter(GameObject& /*other*/) {}
  virtual void onFocus(bool /*focused*/) {}
  virtual void onDestroy() {}
  // A message sent to this object by name from outside the game (a platform plugin's callback),
  // delivered on the frame loop.
  virtual void onMessage(const std::string& /*method*/, const std::string& /*arg*/) {}
  // For a spare copy of a template: put every field back as configure() left it, so that the
  // copy can be set up again as if new. False (the default) when the component cannot.
  virtual bool reuse() { return false; }
  // Settings from the game data; report problems through cfg's error().
  virtual void configure(const ComponentConfig& /*cfg*/) {}
  // Lower values are set up first. Screens register before the page manager switches pages.
  virtual int setupOrder() const { return 0; }

  GameObject& gameObject() const { return *object_; }
  const std::string& typeName() const { return typeName_; }
  bool enabled = true;

 private:
  friend class Scene;
  GameObject* object_ = nullptr;
  std::string typeName_;
  bool started_ = false;
  bool dead_ = false;
  uint64_t seq_ = 0;
};

}  // namespace engine
