#pragma once
// Scene objects: name, hierarchy with an active flag, transform, renderer flag and the
// optional parts the engine drives (collider, animation player, audio source).
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class Component;
class Scene;
class AnimationPlayer;
class AudioSource;
struct BoxCollider;

struct Renderer {
  bool enabled = true;
  std::string model;   // what the renderer draws ("" = nothing)
  glm::vec4 color{1, 1, 1, 1};
  Vec3 size{1, 1, 1};  // model-space extent hint for the drawing backend
};

class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  Scene& scene() const { return scene_; }
  uint32_t id() const { return id_; }

  // Hierarchy and activity.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Keeps the world pose when worldPositionStays, like reparenting in an editor.
  void setParent(GameObject* p, bool worldPositionStays = true);
  // Room for `more` children beyond those it has, for objects given a child during play.
  void reserveChildren(size_t more) { children_.reserve(children_.size() + more); }
  GameObject* findChild(std::string_view name) const;  // depth-first, self excluded
  bool isDescendantOf(const GameObject* other) const;

  // Local transform.
  const Vec3& localPosition() const { return localPosition_; }
  const Quat& localRotation() const { return localRotation_; }
  const Vec3& localScale() const { return localScale_; }
  void setLocalPosition(const Vec3& p);
  void setLocalRotation(const Quat& q);
  void setLocalScale(const Vec3& s);

  // World transform.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void setPosition(const Vec3& p);
  void setRotation(const Quat& q);
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 transformPoint(const Vec3& local) const;

  // Movement: along own axes (Self) or world axes (World).
  enum class Space { Self, World };
  void translate(const Vec3& d, Space space = Space::Self);
  void rotate(const Vec3& eulerDeg, Space space = Space::Self);
  // Orbit about a world point and axis: turns both position and orientation.
  void rotateAround(const Vec3& point, const Vec3& axis, double degrees);
  // rotateAround(position(), up, degrees): the same turn, but as the position does not move and
  // a collider centred on the vertical axis keeps its box, the contacts are not refreshed.
  void turnAboutVertical(double degrees);

  // Renderer.
  Renderer& renderer() { return renderer_; }
  const Renderer& renderer() const { return renderer_; }
  void setRendererEnabled(bool on) { renderer_.enabled = on; }
  // Renderer on/off for this object and all its descendants.
  void setRenderersInChildren(bool on);

  // Engine parts (null when the object has none).
  BoxCollider* collider() const { return collider_.get(); }
  BoxCollider& addCollider();
  AnimationPlayer* animation() const { return animation_.get(); }
  AnimationPlayer& addAnimation();
  AudioSource* audio() const { return audio_.get(); }
  AudioSource& addAudio();

  // Components.
  template <class T>
  T* get() const {
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  T* getInChildren() const;  // self first, then depth-first
  template <class T>
  T* getInParent() const;  // self first, then ancestors
  const std::vector<Component*>& components() const { return components_; }

  bool destroyed() const { return destroyed_; }
  // Monotonic counter bumped whenever the world transform of this object may have changed.
  uint64_t worldVersion() const { return worldVersion_; }

 private:
  friend class Scene;
  void markWorldDirty();
  void refreshActive(bool parentActive, bool force = false);
  void recomputeWorld() const;

  Scene& scene_;
  std::string name_;
  uint32_t id_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool recycle_ = false;            // destroyed, and going back among its template's spares
  const void* spareOf_ = nullptr;   // the template whose spare this object is
  int treeSlot_ = -1;               // the tree spare this object (part of a copy in play) returns to
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<Component*> components_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_ = identityQuat();
  Vec3 localScale_{1, 1, 1};
  mutable bool worldDirty_ = true;
  mutable Vec3 worldPosition_{0, 0, 0};
  mutable Quat worldRotation_ = identityQuat();
  mutable Vec3 worldScale_{1, 1, 1};
  uint64_t worldVersion_ = 1;
  Renderer renderer_;
  std::unique_ptr<BoxCollider> collider_;
  std::unique_ptr<AnimationPlayer> animation_;
  std::unique_ptr<AudioSource> audio_;
};

// Switches an object a component may or may not have been given.
inline void setActive(GameObject* go, bool on) {
  if (go) go->setActive(on);
}

template <class T>
T* GameObject::getInChildren() const {
  if (T* t = get<T>()) return t;
  for (GameObject* c : children_)
    if (T* t = c->getInChildren<T>()) return t;
  return nullptr;
}

template <class T>
T* GameObject::getInParent() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (T* t = o->get<T>()) return t;
  return nullptr;
}

}  // namespace engine
