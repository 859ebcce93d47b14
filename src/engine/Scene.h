#pragma once
// The level: owns its objects and components, steps them in a stable order, detects the
// contacts of subject colliders (the player) and destroys objects at once or at frame end.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Collider.h"
#include "engine/Component.h"
#include "engine/GameObject.h"

namespace engine {

class UIWidget;

class Scene {
 public:
  Scene();
  ~Scene();

  GameObject& create(const std::string& name, GameObject* parent = nullptr);
  // Attach a component; it is set up by the level loader or by setUpNew().
  Component& add(GameObject& obj, std::unique_ptr<Component> c, const std::string& typeName);
  // awake() then start() (by setupOrder) for every component that has not been set up.
  void setUpNew();

  GameObject* find(std::string_view name) const;  // first object (in creation order) with the name
  GameObject* findActive(std::string_view name) const;
  // "a/b/c": a root-level or any object named a, then descendants b and c.
  GameObject* findPath(std::string_view path) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }
  // Widgets are looked for every drawn frame and every click, so they are kept in a list of
  // their own and such searches skip the rest of the level.
  template <class T>
  std::vector<T*> findAll() const {
    std::vector<T*> out;
    findAllInto(out);
    return out;
  }
  // The same into a vector the caller keeps (a renderer asks every frame).
  template <class T>
  void findAllInto(std::vector<T*>& out) const {
    out.clear();
    const auto& from = std::is_base_of_v<UIWidget, T> ? widgets_ : order_;
    for (auto* c : from)
      if (!c->dead_)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  }

  // The level goes away: every live component hears onDestroy() (so live pointers are
  // cleared), then nothing more runs. Destroy requests made meanwhile are ignored.
  void unload();

  void destroy(GameObject* obj);           // at the end of this frame
  void destroyImmediate(GameObject* obj);  // now

  // Spare copies of a template, built while the level loads and kept out of the level until
  // an instantiation takes one, so that play makes no new objects. A spare is a single object
  // (no children, animation or sound); when a copy is destroyed and each of its components can
  // be put back as configured (Component::reuse), it returns among the spares.
  // The loader builds spares between beginSpares() and endSpares(): they take their ids when
  // they enter the level, so ids keep following the order of instantiation.
  void beginSpares();
  void keepSpare(const void* kind, GameObject* root);
  void endSpares(size_t expectedInstances);
  GameObject* takeSpare(const void* kind);  // in the level again, its components still to set up
  size_t spareCount(const void* kind) const;
  // Spare copies of a whole tree (children, clips, sound), for templates instantiated a few
  // times a run. Each is taken once, as built; a destroyed copy is not put back. The copy is
  // what was created since objectCount() / componentCount() were read, between beginSpares()
  // and endSpares().
  size_t objectCount() const { return objects_.size(); }
  size_t componentCount() const { return owned_.size(); }
  void keepTreeSpare(const void* kind, size_t objectsFrom, size_t componentsFrom);
  GameObject* takeTreeSpare(const void* kind);
  size_t treeSpareCount(const void* kind) const;

  // One frame: update every live component, then animations, contacts, end-of-frame destroys.
  void step(double dt);
  void focusChanged(bool focused);

  size_t liveComponentCount() const { return order_.size(); }
  // An object went active or inactive in the hierarchy (GameObject tells).
  void activityChanged() { ++activityChanges_; }

  // Where the drawn view is moved from the camera, in the camera's own axes (a screen shake):
  // the renderer applies it, the simulation's camera never moves for it.
  Vec3 viewOffset{0, 0, 0};

 private:
  friend class GameObject;
  void colliderMoved(GameObject* obj);
  void detectContacts();
  void flushDestroyed();
  void eraseObject(GameObject* obj);
  void collectTree(GameObject* obj, std::vector<GameObject*>& out);

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> order_;  // stepping order: creation order, stable
  // Places in order_ of the components whose objects were active when it was made; made again
  // after any change of activity or of order_. Most of a level waits inactive (pooled pieces).
  std::vector<uint32_t> awake_;
  uint64_t activityChanges_ = 0, awakeMadeAt_ = ~0ull;
  size_t awakeOrderSize_ = 0;
  bool orderChanged_ = true;
  std::vector<Component*> widgets_;  // the UI widgets among them, same order
  std::vector<std::unique_ptr<Component>> owned_;
  std::vector<Component*> pendingSetup_;
  std::vector<GameObject*> pendingDestroy_, destroyingNow_;
  std::vector<GameObject*> tree_;  // destroyImmediate's scratch (nested calls append to it)
  std::vector<Component*> setupBatch_;
  struct Spare {
    std::unique_ptr<GameObject> obj;
    std::vector<std::unique_ptr<Component>> comps;
  };
  struct SparePool {
    const void* kind = nullptr;
    std::vector<Spare> slots;  // [0, free) hold spares
    size_t free = 0;
    // The copy as built: what a returning copy is given back.
    bool active = true;
    Vec3 scale{1, 1, 1};
    bool rendererOn = true;
    glm::vec4 color{1, 1, 1, 1};
    Vec3 size{1, 1, 1};
    bool hasCollider = false;
    BoxCollider collider;
  };
  std::vector<SparePool> pools_;
  struct TreeSpare {
    const void* kind = nullptr;
    std::vector<std::unique_ptr<GameObject>> objs;  // creation order: the root first
    std::vector<std::unique_ptr<Component>> comps;  // creation order
    // Each object as built (objs' order): what a copy coming back is given again.
    struct Built {
      Vec3 position, scale;
      Quat rotation;
      bool active, rendererOn;
      glm::vec4 color;
      Vec3 size;
      bool hasCollider;
      BoxCollider collider;
    };
    std::vector<Built> built;
  };
  std::vector<TreeSpare> treeSpares_;
  uint32_t spareMarkId_ = 0;
  uint64_t spareMarkSeq_ = 0;
  SparePool* poolFor(const void* kind);
  void returnSpares();
  std::vector<GameObject*> animated_;  // objects with an animation player, in creation order
  uint32_t nextId_ = 1;
  uint64_t nextSeq_ = 1;
  bool stepping_ = false;
  bool anyDead_ = false;
  bool unloading_ = false;
  bool subjectsDirty_ = true;

  // Broad phase: colliders bucketed by world z so that only those near a subject are tested.
  static constexpr double kCell = 32.0;
  static constexpr size_t kBuckets = 4096;
  struct Entry {
    GameObject* obj;
    Vec3 min, max;
    int64_t cell0, cell1;
    uint64_t version;
    bool subject = false;
  };
  std::vector<Entry> colliders_;  // index stored per object
  std::array<std::vector<uint32_t>, kBuckets> buckets_;
  std::vector<uint32_t> subjects_;
  struct Pair {
    uint32_t a, b;
  };
  std::vector<Pair> overlapping_, nextOverlapping_;
  std::vector<uint32_t> candidates_;
  std::vector<uint32_t> movedColliders_;
  bool crowdRoomPending_ = false;  // set at load: crowded cells get their room after the first placing
  void registerCollider(GameObject* obj);
  void unregisterCollider(GameObject* obj);
  void refreshEntry(uint32_t idx);
  std::vector<int32_t> colliderIndexById_;
};

}  // namespace engine
