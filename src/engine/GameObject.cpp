/*
 * Keeps the object tree with its active flags and transforms. Local position, rotation and scale
 * are the stored truth; the world values are a cache that markWorldDirty() invalidates down the
 * tree and recomputeWorld() refills, parents first, when something asks for a world value. World
 * setters turn their argument into local values against the parent and go through the local
 * setters. Changes of activity, moved colliders and newly added colliders and animation players
 * are passed on to the scene.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Animation.h"
#include "engine/Audio.h"
#include "engine/Collider.h"
#include "engine/Scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)) {}
// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and destroying them needs their full definitions.
GameObject::~GameObject() = default;

void GameObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  // A root counts as having an active parent. Under an inactive parent only activeSelf_ changes,
  // and the effective flag follows once the parent is switched on.
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive, bool force) {
  bool now = parentActive && activeSelf_;
  // Descendants depend on this object only through its effective flag, so an unchanged flag ends
  // the walk unless force is set.
  if (now == activeInHierarchy_ && !force) return;
  if (now != activeInHierarchy_) scene_.activityChanged();
  activeInHierarchy_ = now;
  for (GameObject* c : children_) c->refreshActive(now, force);
}

void GameObject::setParent(GameObject* p, bool worldPositionStays) {
  if (p == parent_ || p == this) return;
  // The world pose must be read before parent_ changes, since it is computed through the old
  // parent.
  Vec3 wp = position();
  Quat wr = rotation();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  if (p) p->children_.push_back(this);
  // Position and rotation are converted to the new parent; the local scale is left as it is, so
  // lossyScale() can change.
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
  } else {
    markWorldDirty();
  }
  refreshActive(p ? p->activeInHierarchy_ : true, true);
}

GameObject* GameObject::findChild(std::string_view n) const {
  // A child's whole subtree is searched before its next sibling, so a deep match under the first
  // child wins over a direct second child.
  for (GameObject* c : children_) {
    if (c->name_ == n) return c;
    if (GameObject* g = c->findChild(n)) return g;
  }
  return nullptr;
}

bool GameObject::isDescendantOf(const GameObject* other) const {
  for (const GameObject* o = parent_; o; o = o->parent_)
    if (o == other) return true;
  return false;
}

void GameObject::markWorldDirty() {
  // Counted before the early return, so another move of an already dirty object still shows in
  // worldVersion().
  ++worldVersion_;
  if (worldDirty_) return;  // a dirty object's whole subtree is dirty already
  worldDirty_ = true;
  if (collider_) scene_.colliderMoved(this);
  for (GameObject* c : children_) c->markWorldDirty();
}

void GameObject::recomputeWorld() const {
  if (!worldDirty_) return;
  if (parent_) {
    // Cleaning the parent first means a clean object has clean ancestors, which the early return
    // in markWorldDirty() relies on.
    parent_->recomputeWorld();
    worldRotation_ = parent_->worldRotation_ * localRotation_;
    worldScale_ = parent_->worldScale_ * localScale_;
    worldPosition_ = parent_->worldPosition_ + parent_->worldRotation_ * (parent_->worldScale_ * localPosition_);
  } else {
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
    worldPosition_ = localPosition_;
  }
  worldDirty_ = false;
}

void GameObject::setLocalPosition(const Vec3& p) {
  localPosition_ = p;
  markWorldDirty();
}
void GameObject::setLocalRotation(const Quat& q) {
  localRotation_ = q;
  markWorldDirty();
}
void GameObject::setLocalScale(const Vec3& s) {
  localScale_ = s;
  markWorldDirty();
}

Vec3 GameObject::position() const {
  recomputeWorld();
  return worldPosition_;
}
Quat GameObject::rotation() const {
  recomputeWorld();
  return worldRotation_;
}
Vec3 GameObject::lossyScale() const {
  recomputeWorld();
  return worldScale_;
}

void GameObject::setPosition(const Vec3& p) {
  if (!parent_) {
    setLocalPosition(p);
    return;
  }
  parent_->recomputeWorld();
  // Undoes recomputeWorld(): subtract, unrotate, divide by scale. With an unrotated parent at x =
  // 10 and scale 2, a target of x = 14 gives local x = 2.
  Vec3 rel = glm::inverse(parent_->worldRotation_) * (p - parent_->worldPosition_);
  Vec3 s = parent_->worldScale_;
  // On an axis with zero parent scale no local value can move the object, so 0 is stored and the
  // division avoided.
  setLocalPosition(Vec3(s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0));
}

void GameObject::setRotation(const Quat& q) {
  if (!parent_) {
    setLocalRotation(q);
    return;
  }
  setLocalRotation(glm::normalize(glm::inverse(parent_->rotation()) * q));
}

Vec3 GameObject::transformPoint(const Vec3& local) const {
  recomputeWorld();
  return worldPosition_ + worldRotation_ * (worldScale_ * local);
}

void GameObject::translate(const Vec3& d, Space space) {
  if (space == Space::World)
    setPosition(position() + d);
  else
    setPosition(position() + rotation() * d);
}

void GameObject::rotate(const Vec3& e, Space space) {
  Quat q = eulerDegrees(e.x, e.y, e.z);
  if (space == Space::Self)
    setLocalRotation(glm::normalize(localRotation_ * q));
  else
    setRotation(glm::normalize(q * rotation()));
}

void GameObject::rotateAround(const Vec3& point, const Vec3& axis, double degrees) {
  Quat q = glm::angleAxis(degrees * kDegToRad, glm::normalize(axis));
  Vec3 p = position();
  // With the origin as point, the y axis and 90 degrees, (1, 0, 0) moves to (0, 0, -1). The axis
  // must not have zero length, as it is normalized.
  setPosition(point + q * (p - point));
  setRotation(glm::normalize(q * rotation()));
}

void GameObject::turnAboutVertical(double degrees) {
  recomputeWorld();
  // Does the turn move the collider's box? Only if its centre lies off the vertical axis.
  bool boxMoves = false;
  if (collider_) {
    const Vec3 off = worldRotation_ * (worldScale_ * collider_->center);
    boxMoves = off.x != 0 || off.z != 0;
  }
  // Coins turn by the same angle every frame: its quaternion is made once.
  static thread_local double lastDegrees = 0;
  static thread_local Quat lastTurn = identityQuat();
  if (degrees != lastDegrees) {
    lastDegrees = degrees;
    lastTurn = glm::angleAxis(degrees * kDegToRad, Vec3(0, 1, 0));
  }
  const Quat& q = lastTurn;
  const Quat world = glm::normalize(q * worldRotation_);
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world;
  if (boxMoves) {
    markWorldDirty();
    return;
  }
  // The cached world stays valid (a dirty cache would hide later moves from the contacts):
  // only the rotation changes, as recomputeWorld() would make it.
  ++worldVersion_;
  worldRotation_ = parent_ ? parent_->worldRotation_ * localRotation_ : localRotation_;
  // The children's world positions and rotations follow from this rotation, so their caches are
  // marked even though this object's own stays valid.
  for (GameObject* c : children_) c->markWorldDirty();
}

void GameObject::setRenderersInChildren(bool on) {
  renderer_.enabled = on;
  for (GameObject* c : children_) c->setRenderersInChildren(on);
}

BoxCollider& GameObject::addCollider() {
  if (!collider_) {
    collider_ = std::make_unique<BoxCollider>();
    scene_.registerCollider(this);
  }
  return *collider_;
}

AnimationPlayer& GameObject::addAnimation() {
  if (!animation_) {
    animation_ = std::make_unique<AnimationPlayer>();
    scene_.animated_.push_back(this);
  }
  return *animation_;
}

AudioSource& GameObject::addAudio() {
  if (!audio_) audio_ = std::make_unique<AudioSource>();
  return *audio_;
}

}  // namespace engine
