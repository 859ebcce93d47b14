/*
 * Keeps a scene's objects and components alive and drives them through set-up, updates, contacts
 * and destruction. A component goes from add() to the pending list, setUpNew() gives it awake()
 * and start(), and step() then updates it while its object is active. After the updates step()
 * advances animations, looks for contacts and carries out the queued destructions; until then dead
 * objects are marked but stay allocated. Ownership sits in objects_ and owned_, while the other
 * lists hold plain pointers or indexes that must be kept in line with them. Spares leave these
 * lists and come back under fresh ids, to be set up again.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cmath>

#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/Routine.h"
#include "engine/UI.h"

namespace engine {

Scene::Scene() {
  // Buckets are given room up front so that moving into a fresh stretch of road never allocates.
  for (auto& b : buckets_) b.reserve(8);
  overlapping_.reserve(16);
  nextOverlapping_.reserve(16);
  candidates_.reserve(64);
  movedColliders_.reserve(256);
  subjects_.reserve(4);
  pendingDestroy_.reserve(64);
  destroyingNow_.reserve(64);
  tree_.reserve(64);
  setupBatch_.reserve(64);
}

Scene::~Scene() {
  // Components may reach other objects in their destructors; drop them first.
  owned_.clear();
  for (auto& p : pools_)
    for (auto& sp : p.slots) sp.comps.clear();
  pools_.clear();
  objects_.clear();
}

GameObject& Scene::create(const std::string& name, GameObject* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, name));
  GameObject& o = *objects_.back();
  o.id_ = nextId_++;
  if (parent) o.setParent(parent, false);
  return o;
}

// Takes ownership and enters the component in the lists, but calls no set-up code: awake() and
// start() wait for the next setUpNew(), and step() passes over the component until started_ is
// set. The object and the numbering are filled in first, so set-up code can count on them.
Component& Scene::add(GameObject& obj, std::unique_ptr<Component> c, const std::string& typeName) {
  Component* raw = c.get();
  raw->object_ = &obj;
  raw->typeName_ = typeName;
  raw->seq_ = nextSeq_++;
  obj.components_.push_back(raw);
  owned_.push_back(std::move(c));
  order_.push_back(raw);
  orderChanged_ = true;
  if (dynamic_cast<UIWidget*>(raw)) widgets_.push_back(raw);
  pendingSetup_.push_back(raw);
  return *raw;
}

void Scene::setUpNew() {
  // New components may be created by set-up (instantiation); loop until none is left.
  // The batch takes over a kept vector instead of a new one, so that an instantiation during
  // play allocates nothing here; set-up code may instantiate (and so re-enter) meanwhile.
  while (!pendingSetup_.empty()) {
    // A nested setUpNew() finds setupBatch_ empty and works with a vector of its own, so the batch
    // being walked here is never changed under the loop.
    std::vector<Component*> batch = std::move(setupBatch_);
    batch.clear();
    batch.swap(pendingSetup_);
    for (Component* c : batch)
      if (!c->dead_) c->awake();
    // Stable insertion sort by setupOrder: most batches are one instance's few components.
    for (size_t i = 1; i < batch.size(); ++i) {
      // The strict comparison keeps components of equal order in creation order: orders 0, 5, 0
      // become 0, 0, 5 with the two zeros still in the sequence in which they were added.
      Component* c = batch[i];
      size_t j = i;
      for (; j > 0 && batch[j - 1]->setupOrder() > c->setupOrder(); --j) batch[j] = batch[j - 1];
      batch[j] = c;
    }
    // The whole batch has had awake() before the first start() runs, so start() may rely on what
    // its batch mates prepared in awake(). A component added by either call lands in pendingSetup_
    // and gets its own batch in the next round of the outer loop.
    for (Component* c : batch) {
      if (c->dead_ || c->started_) continue;
      c->started_ = true;
      c->start();
    }
    batch.clear();
    setupBatch_ = std::move(batch);
  }
}

GameObject* Scene::find(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->name_ == name) return o.get();
  return nullptr;
}

GameObject* Scene::findActive(std::string_view name) const {
  for (const auto& o : objects_)
    if (!o->destroyed_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
  return nullptr;
}

// Walks a slash-separated path. For "A/B/C", find() gets "A" from the whole scene, then "B" is
// sought among the direct children of A, then "C" among those of B. A direct child wins over what
// findChild() would give. A part that is not found makes the result null. Without a slash this is
// the same as find().
GameObject* Scene::findPath(std::string_view path) const {
  size_t slash = path.find('/');
  GameObject* cur = find(path.substr(0, slash));
  while (cur && slash != std::string_view::npos) {
    path = path.substr(slash + 1);
    slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    GameObject* next = nullptr;
    for (GameObject* c : cur->children_)
      if (c->name_ == part) { next = c; break; }
    if (!next) next = cur->findChild(part);
    cur = next;
  }
  return cur;
}

void Scene::collectTree(GameObject* obj, std::vector<GameObject*>& out) {
  out.push_back(obj);
  for (GameObject* c : obj->children_) collectTree(c, out);
}

void Scene::unload() {
  if (unloading_) return;
  unloading_ = true;
  // Walked by index because onDestroy() may still add components, which would grow order_. With
  // unloading_ set, destroy calls and requests for spares do nothing, so the lists are not
  // compacted during the walk. Spares are not in order_ and get no onDestroy(). The memory itself
  // stays until the destructor.
  for (size_t i = 0; i < order_.size(); ++i) {
    Component* c = order_[i];
    if (c->dead_) continue;
    c->dead_ = true;
    Routines::stopAll(c);
    c->onDestroy();
  }
  pendingSetup_.clear();
  pendingDestroy_.clear();
}

// Only queues the object, once however often it is asked for. Until step() carries the destruction
// out, destroyed_ stays false, so the object is still found by name, updated and tested for
// contacts.
void Scene::destroy(GameObject* obj) {
  if (!obj || obj->destroyed_ || unloading_) return;
  if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), obj) == pendingDestroy_.end())
    pendingDestroy_.push_back(obj);
}

void Scene::destroyImmediate(GameObject* obj) {
  if (!obj || obj->destroyed_ || unloading_) return;
  // The tree is collected at the end of a kept vector; onDestroy() may destroy other objects,
  // which appends after this call's part and truncates back to it.
  const size_t from = tree_.size();
  collectTree(obj, tree_);
  const size_t to = tree_.size();
  anyDead_ = true;
  // Uses indexes because a nested call can make tree_ reallocate. If this call's part is places 0
  // to 2, a nested one works from place 3 and cuts the vector back to 3. The dead_ test keeps
  // onDestroy() from running twice, and stopAll() comes after it so that a routine started in
  // onDestroy() is ended too.
  for (size_t i = from; i < to; ++i) {
    GameObject* o = tree_[i];
    o->destroyed_ = true;
    for (Component* c : o->components_) {
      if (!c->dead_) c->onDestroy();
      c->dead_ = true;
      anyDead_ = true;
      Routines::stopAll(c);
    }
  }
  // Only the root is cut from its parent. The links inside the tree stay, and a tree spare relies
  // on them when it is brought back.
  if (obj->parent_) {
    auto& sib = obj->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
    obj->parent_ = nullptr;
  }
  for (size_t i = from; i < to; ++i) {
    GameObject* o = tree_[i];
    if (o->collider_) unregisterCollider(o);
    if (o->animation_) animated_.erase(std::remove(animated_.begin(), animated_.end(), o), animated_.end());
    pendingDestroy_.erase(std::remove(pendingDestroy_.begin(), pendingDestroy_.end(), o), pendingDestroy_.end());
  }
  // A spare copy goes back among the spares if every component can be put back as configured.
  if (obj->spareOf_ && obj->children_.empty()) {
    bool back = true;
    // reuse() stands first in the expression so that it is called on every component, even after
    // one has refused.
    for (Component* c : obj->components_) back = c->reuse() && back;
    obj->recycle_ = back;
  }
  // A copy from a tree spare goes back whole, if it is still just the objects it was built with.
  if (obj->treeSlot_ >= 0 && static_cast<size_t>(obj->treeSlot_) < treeSpares_.size()) {
    // The copy must have exactly the objects it was built with. If it was built from 4 and another
    // object has since been attached, the tree counts 5, no object is marked for return, and the
    // whole copy is freed in the flush.
    bool back = to - from == treeSpares_[static_cast<size_t>(obj->treeSlot_)].built.size();
    for (size_t i = from; i < to; ++i) {
      back = back && tree_[i]->treeSlot_ == obj->treeSlot_;
      for (Component* c : tree_[i]->components_) back = c->reuse() && back;
    }
    for (size_t i = from; i < to; ++i) tree_[i]->recycle_ = back;
  }
  tree_.resize(from);
  // During a step the flush waits, because step() is walking order_ by index and handlers further
  // up the call may still hold these objects. The marks destroyed_ and dead_ stand in for removal
  // until then.
  if (!stepping_) flushDestroyed();
}

void Scene::flushDestroyed() {
  // Drop dead components and the objects marked destroyed.
  if (!anyDead_) return;
  anyDead_ = false;
  // Must come before the removals below: objects marked for return are also marked destroyed, and
  // would be freed instead of going back to their spares.
  if (!pools_.empty() || !treeSpares_.empty()) returnSpares();
  {
    // The lists of plain pointers are filtered before owned_, because each test reads dead_
    // through the pointer and owned_ is what frees the component.
    order_.erase(std::remove_if(order_.begin(), order_.end(), [](Component* c) { return c->dead_; }), order_.end());
    orderChanged_ = true;
    widgets_.erase(std::remove_if(widgets_.begin(), widgets_.end(), [](Component* c) { return c->dead_; }), widgets_.end());
    pendingSetup_.erase(std::remove_if(pendingSetup_.begin(), pendingSetup_.end(), [](Component* c) { return c->dead_; }),
                        pendingSetup_.end());
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [](const std::unique_ptr<Component>& c) { return c->dead_; }),
                 owned_.end());
  }
  bool anyObj = false;
  for (const auto& o : objects_) anyObj |= !o || o->destroyed_;
  if (anyObj)
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return !o || o->destroyed_; }),
                   objects_.end());
}

// ---- spares -------------------------------------------------------------------------------

Scene::SparePool* Scene::poolFor(const void* kind) {
  for (auto& p : pools_)
    if (p.kind == kind) return &p;
  return nullptr;
}

size_t Scene::spareCount(const void* kind) const {
  for (const auto& p : pools_)
    if (p.kind == kind) return p.free;
  return 0;
}

// Notes the id and sequence counters, and endSpares() winds them back. If the next id is 120 and
// 30 spares take 120 to 149, play goes on from 120 as if they had not been built. An object
// created between the two calls must therefore not stay in play, or a later one would share its
// id.
void Scene::beginSpares() {
  spareMarkId_ = nextId_;
  spareMarkSeq_ = nextSeq_;
}

void Scene::keepSpare(const void* kind, GameObject* root) {
  // A single spare has to be a lone object without parent, children, animation or audio, since its
  // pool does not restore any of these. Anything else is destroyed at once; a null root falls
  // through harmlessly, as destroyImmediate() ignores it.
  if (!root || root->destroyed_ || root->parent_ || !root->children_.empty() || root->animation_ || root->audio_) {
    destroyImmediate(root);
    return;
  }
  SparePool* pool = poolFor(kind);
  if (!pool) {
    pools_.emplace_back();
    pool = &pools_.back();
    pool->kind = kind;
    // The first spare of a kind sets the values for the whole pool. Later spares of that kind are
    // given these values when taken, whatever they had when they were kept.
    pool->active = root->activeSelf_;
    pool->scale = root->localScale_;
    pool->rendererOn = root->renderer_.enabled;
    pool->color = root->renderer_.color;
    pool->size = root->renderer_.size;
    pool->hasCollider = root->collider_ != nullptr;
    if (root->collider_) pool->collider = *root->collider_;
  }
  // Slots below free are filled and those from free on are empty, so free is both the count and
  // the next place to fill. Emptied slots are used again before the vector grows.
  if (pool->free == pool->slots.size()) pool->slots.emplace_back();
  Spare& sp = pool->slots[pool->free++];
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
    if (it->get() == root) {
      sp.obj = std::move(*it);
      // A reverse iterator's base() points one past its element, so the next one's base() is the
      // element itself. The search runs from the back because objects just created stand there.
      objects_.erase(std::next(it).base());
      break;
    }
  orderChanged_ = true;
  for (Component* c : root->components_) {
    order_.erase(std::remove(order_.begin(), order_.end(), c), order_.end());
    widgets_.erase(std::remove(widgets_.begin(), widgets_.end(), c), widgets_.end());
    pendingSetup_.erase(std::remove(pendingSetup_.begin(), pendingSetup_.end(), c), pendingSetup_.end());
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
      if (it->get() == c) {
        sp.comps.push_back(std::move(*it));
        owned_.erase(std::next(it).base());
        break;
      }
  }
  if (root->collider_) unregisterCollider(root);
  root->spareOf_ = kind;
}

void Scene::endSpares(size_t expectedInstances) {
  nextId_ = spareMarkId_;
  nextSeq_ = spareMarkSeq_;
  // Room for the copies in play, so that bringing them in allocates nothing.
  const size_t n = expectedInstances;
  // The lists are given room for one object and two components per expected instance. awake_
  // follows the capacity of order_, as it can hold an index for each component there.
  objects_.reserve(objects_.size() + n);
  order_.reserve(order_.size() + n * 2);
  awake_.reserve(order_.capacity());
  owned_.reserve(owned_.size() + n * 2);
  pendingSetup_.reserve(std::max<size_t>(pendingSetup_.capacity(), n * 2));
  setupBatch_.reserve(std::max<size_t>(setupBatch_.capacity(), n * 2));
  pendingDestroy_.reserve(std::max<size_t>(pendingDestroy_.capacity(), n));
  destroyingNow_.reserve(std::max<size_t>(destroyingNow_.capacity(), n));
  colliders_.reserve(colliders_.size() + n);
  movedColliders_.reserve(std::max<size_t>(movedColliders_.capacity(), colliders_.size() + n));
  candidates_.reserve(std::max<size_t>(candidates_.capacity(), 256));
  nextOverlapping_.reserve(std::max<size_t>(nextOverlapping_.capacity(), 64));
  overlapping_.reserve(std::max<size_t>(overlapping_.capacity(), 64));
  for (auto& b : buckets_) b.reserve(32);
  crowdRoomPending_ = true;
  // Ids are never reused: the table by id gets room for many runs of instantiations.
  if (colliderIndexById_.size() < nextId_ + 65536) colliderIndexById_.resize(nextId_ + 65536, -1);
}

GameObject* Scene::takeSpare(const void* kind) {
  SparePool* pool = poolFor(kind);
  if (!pool || pool->free == 0 || unloading_) return nullptr;
  Spare& sp = pool->slots[--pool->free];
  GameObject* o = sp.obj.get();
  // A returning copy counts as a new object: with a fresh id, contact pairs remembered from its
  // last use no longer match it. The pool's values are put back below, but position and rotation
  // are not touched here, so the caller has to place it.
  o->id_ = nextId_++;
  o->destroyed_ = false;
  o->recycle_ = false;
  o->activeSelf_ = o->activeInHierarchy_ = pool->active;
  o->localScale_ = pool->scale;
  o->renderer_.enabled = pool->rendererOn;
  o->renderer_.color = pool->color;
  o->renderer_.size = pool->size;
  if (pool->hasCollider) *o->collider_ = pool->collider;
  o->markWorldDirty();
  objects_.push_back(std::move(sp.obj));
  for (auto& c : sp.comps) {
    Component* raw = c.get();
    // With both flags cleared and the component queued again, the next setUpNew() runs awake() and
    // start() as for a newly built one.
    raw->dead_ = false;
    raw->started_ = false;
    raw->seq_ = nextSeq_++;
    order_.push_back(raw);
    orderChanged_ = true;
    if (dynamic_cast<UIWidget*>(raw)) widgets_.push_back(raw);
    pendingSetup_.push_back(raw);
    owned_.push_back(std::move(c));
  }
  sp.comps.clear();
  // Comes after the new id is set, because the collider table is looked up by id.
  if (o->collider_) registerCollider(o);
  return o;
}

// Takes everything from the two given places to the ends of objects_ and owned_ as one tree. The
// caller must have noted both sizes just before building it and created nothing else since, and
// the first object must be the parentless root.
void Scene::keepTreeSpare(const void* kind, size_t objectsFrom, size_t componentsFrom) {
  if (objectsFrom >= objects_.size() || componentsFrom > owned_.size()) return;
  GameObject* root = objects_[objectsFrom].get();
  if (root->destroyed_ || root->parent_) return;
  TreeSpare sp;
  sp.kind = kind;
  // Out of the level in reverse order, so that what was registered before stays in place.
  for (size_t i = objects_.size(); i-- > objectsFrom;) {
    GameObject* o = objects_[i].get();
    if (o->collider_) unregisterCollider(o);
    if (o->animation_) animated_.erase(std::remove(animated_.begin(), animated_.end(), o), animated_.end());
  }
  for (size_t i = componentsFrom; i < owned_.size(); ++i) {
    Component* c = owned_[i].get();
    order_.erase(std::remove(order_.begin(), order_.end(), c), order_.end());
    widgets_.erase(std::remove(widgets_.begin(), widgets_.end(), c), widgets_.end());
    pendingSetup_.erase(std::remove(pendingSetup_.begin(), pendingSetup_.end(), c), pendingSetup_.end());
  }
  orderChanged_ = true;
  sp.objs.reserve(objects_.size() - objectsFrom);
  for (size_t i = objectsFrom; i < objects_.size(); ++i) sp.objs.push_back(std::move(objects_[i]));
  objects_.resize(objectsFrom);
  sp.comps.reserve(owned_.size() - componentsFrom);
  for (size_t i = componentsFrom; i < owned_.size(); ++i) sp.comps.push_back(std::move(owned_[i]));
  owned_.resize(componentsFrom);
  sp.built.reserve(sp.objs.size());
  for (auto& o : sp.objs) {
    o->spareOf_ = nullptr;  // never put back among the single spares
    const bool collider = o->collider_ != nullptr;
    // built[i] describes objs[i], so the two must keep the same order. built stays behind while
    // the copy is in play, and is used both to restore the copy and to check its size on return.
    sp.built.push_back({o->localPosition_, o->localScale_, o->localRotation_, o->activeSelf_, o->renderer_.enabled,
                        o->renderer_.color, o->renderer_.size, collider, collider ? *o->collider_ : BoxCollider{}});
  }
  treeSpares_.push_back(std::move(sp));
  // Room for the copy in play, so that bringing it in allocates nothing.
  const TreeSpare& kept = treeSpares_.back();
  objects_.reserve(objects_.size() + kept.objs.size() * treeSpares_.size());
  owned_.reserve(owned_.size() + kept.comps.size() * treeSpares_.size());
  order_.reserve(order_.size() + kept.comps.size() * treeSpares_.size());
  pendingSetup_.reserve(std::max(pendingSetup_.capacity(), kept.comps.size() * 2));
  setupBatch_.reserve(std::max(setupBatch_.capacity(), kept.comps.size() * 2));
  animated_.reserve(animated_.size() + kept.objs.size() * treeSpares_.size());
  colliders_.reserve(colliders_.size() + kept.objs.size() * treeSpares_.size());
}

// Counts the tree spares of this kind that are at home. An entry stays in treeSpares_ while its
// copy is in play, with objs empty, so three kept and one taken gives 2.
size_t Scene::treeSpareCount(const void* kind) const {
  size_t n = 0;
  for (const auto& t : treeSpares_) n += t.kind == kind && !t.objs.empty();
  return n;
}

GameObject* Scene::takeTreeSpare(const void* kind) {
  if (unloading_) return nullptr;
  TreeSpare* sp = nullptr;
  int slot = 0;
  for (auto& t : treeSpares_) {
    if (t.kind == kind && !t.objs.empty()) {
      sp = &t;
      break;
    }
    ++slot;
  }
  if (!sp) return nullptr;
  // Ids and set-up order as a copy built now would get them: creation order. A copy that was
  // in play before gets back what it was built with.
  GameObject* root = sp->objs.front().get();
  for (size_t i = 0; i < sp->objs.size(); ++i) {
    GameObject* o = sp->objs[i].get();
    const TreeSpare::Built& b = sp->built[i];
    o->id_ = nextId_++;
    o->destroyed_ = false;
    o->recycle_ = false;
    // The slot is the entry's index in treeSpares_. It leads returnSpares() back to the right
    // entry, and holds because entries are added at the end and not removed when taken.
    o->treeSlot_ = slot;
    o->localPosition_ = b.position;
    o->localRotation_ = b.rotation;
    o->localScale_ = b.scale;
    o->activeSelf_ = b.active;
    // Reads the parent's state as just restored, which relies on parents standing before their
    // children in objs.
    o->activeInHierarchy_ = b.active && (!o->parent_ || o->parent_->activeInHierarchy_);
    o->renderer_.enabled = b.rendererOn;
    o->renderer_.color = b.color;
    o->renderer_.size = b.size;
    if (b.hasCollider && o->collider_) *o->collider_ = b.collider;
    if (o->animation_) o->animation_->stop();
    o->markWorldDirty();
    objects_.push_back(std::move(sp->objs[i]));
  }
  for (auto& c : sp->comps) {
    Component* raw = c.get();
    raw->dead_ = false;
    raw->started_ = false;
    raw->seq_ = nextSeq_++;
    order_.push_back(raw);
    if (dynamic_cast<UIWidget*>(raw)) widgets_.push_back(raw);
    pendingSetup_.push_back(raw);
    owned_.push_back(std::move(c));
  }
  orderChanged_ = true;
  // objs still has its length here, although its pointers have been moved out, so the copy is the
  // last objs.size() entries of objects_. With 43 objects and a tree of 3, that is places 40 to
  // 42. Clearing objs any earlier would lose this range.
  for (size_t i = objects_.size() - sp->objs.size(); i < objects_.size(); ++i) {
    GameObject* o = objects_[i].get();
    if (o->collider_) registerCollider(o);
    if (o->animation_) animated_.push_back(o);
  }
  sp->objs.clear();
  sp->comps.clear();
  return root;
}

void Scene::returnSpares() {
  // Destroyed copies marked for return move into their pool's free slots, with their
  // components; what is left in objects_ and owned_ are empty places, dropped below.
  bool any = false;
  // Goes through objects_ in creation order, so a tree's objects return in the order that its
  // built records expect. A marked copy whose pool is not found stays in place and is freed by the
  // flush.
  for (auto& up : objects_) {
    if (!up || !up->destroyed_ || !up->recycle_) continue;
    if (up->treeSlot_ >= 0) {
      // Back into the tree spare it came from, in creation order as it was kept.
      TreeSpare& ts = treeSpares_[static_cast<size_t>(up->treeSlot_)];
      for (Component* c : up->components_)
        for (auto& oc : owned_)
          if (oc.get() == c) {
            ts.comps.push_back(std::move(oc));
            break;
          }
      ts.objs.push_back(std::move(up));
      any = true;
      continue;
    }
    SparePool* pool = poolFor(up->spareOf_);
    if (!pool) continue;
    if (pool->free == pool->slots.size()) pool->slots.emplace_back();
    Spare& sp = pool->slots[pool->free++];
    GameObject* o = up.get();
    for (Component* c : o->components_)
      for (auto& oc : owned_)
        if (oc.get() == c) {
          sp.comps.push_back(std::move(oc));
          break;
        }
    sp.obj = std::move(up);
    any = true;
  }
  // The empty places have to go now, because flushDestroyed() next reads dead_ through each
  // pointer left in owned_.
  if (any)
    owned_.erase(std::remove(owned_.begin(), owned_.end(), nullptr), owned_.end());
}

void Scene::step(double dt) {
  stepping_ = true;
  const size_t n = order_.size();
  auto runnable = [](const Component* c) {
    return !c->dead_ && c->enabled && c->started_ && c->object_->activeInHierarchy_;
  };
  // awake_ lists the places in order_ whose objects are active, and is rebuilt only when the
  // order, the activity counter or the size has changed. n is fixed for the frame, so a component
  // added during an update gets its first one in a later step.
  if (orderChanged_ || awakeMadeAt_ != activityChanges_ || awakeOrderSize_ != n) {
    awake_.clear();
    for (size_t i = 0; i < n; ++i)
      if (order_[i]->object_->activeInHierarchy_) awake_.push_back(static_cast<uint32_t>(i));
    awakeMadeAt_ = activityChanges_;
    awakeOrderSize_ = n;
    orderChanged_ = false;
  }
  // The components of active objects, in order, each checked as it comes; once anything goes
  // active or inactive meanwhile, the rest of the frame checks every component as it comes.
  size_t next = 0;  // first place in order_ not yet visited
  for (uint32_t i : awake_) {
    // Say awake_ is 0, 2, 4 and the update at 2 activates the object of component 3. next is then
    // 3, the loop stops, and the one below visits 3 and 4. Had it activated the object of
    // component 1, that one would wait for the next frame, as its place has passed.
    if (activityChanges_ != awakeMadeAt_) break;
    next = i + 1;
    Component* c = order_[i];
    if (runnable(c)) c->update();
  }
  if (activityChanges_ != awakeMadeAt_)
    for (size_t i = next; i < n; ++i) {
      Component* c = order_[i];
      if (runnable(c)) c->update();
    }
  for (size_t i = 0; i < animated_.size(); ++i) {
    GameObject* o = animated_[i];
    if (o->activeInHierarchy_ && !o->destroyed_) o->animation_->advance(*o, dt);
  }
  // Runs with stepping_ still set, so an object destroyed by a contact handler stays allocated and
  // its destroyed_ flag can be read afterwards.
  detectContacts();
  stepping_ = false;
  if (!pendingDestroy_.empty()) {
    destroyingNow_.clear();
    destroyingNow_.swap(pendingDestroy_);
    for (GameObject* o : destroyingNow_) destroyImmediate(o);
    destroyingNow_.clear();
  }
  flushDestroyed();
}

// Unlike step(), this does not look at enabled: a disabled component of an active object is told
// as well.
void Scene::focusChanged(bool focused) {
  size_t n = order_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = order_[i];
    if (!c->dead_ && c->started_ && c->object_->activeInHierarchy_) c->onFocus(focused);
  }
}

// ---- contacts ---------------------------------------------------------------

static int64_t cellOf(double z) { return static_cast<int64_t>(std::floor(z / 32.0)); }
// The unsigned cast makes negative cells wrap instead of giving a negative index: z = -5 lies in
// cell -1, which goes to bucket 4095. Cells 4096 apart share a bucket, which costs extra
// candidates but no false contacts, as the boxes are compared afterwards.
static size_t bucketOf(int64_t cell) { return static_cast<size_t>(static_cast<uint64_t>(cell) % 4096u); }

void Scene::registerCollider(GameObject* obj) {
  if (colliderIndexById_.size() <= obj->id_) colliderIndexById_.resize(obj->id_ + 1024, -1);
  uint32_t idx = static_cast<uint32_t>(colliders_.size());
  // The new entry covers an empty range of cells, 0 to -1, so it is in no bucket yet. Queuing it
  // as moved lets the next detection compute its box and list it.
  colliders_.push_back(Entry{obj, {}, {}, 0, -1, 0, false});
  colliderIndexById_[obj->id_] = static_cast<int32_t>(idx);
  movedColliders_.push_back(idx);
  subjectsDirty_ = true;
}

void Scene::unregisterCollider(GameObject* obj) {
  if (obj->id_ >= colliderIndexById_.size()) return;
  int32_t idx = colliderIndexById_[obj->id_];
  if (idx < 0) return;
  auto removeFromBuckets = [this](uint32_t i) {
    Entry& e = colliders_[i];
    for (int64_t c = e.cell0; c <= e.cell1; ++c) {
      auto& b = buckets_[bucketOf(c)];
      b.erase(std::remove(b.begin(), b.end(), i), b.end());
    }
  };
  removeFromBuckets(static_cast<uint32_t>(idx));
  // The entries stay packed by moving the last one into the hole. Removing 1 of 5 puts entry 4 at
  // place 1, and each 4 in its buckets, the moved list and the subjects must become 1, or they
  // would point past the end.
  uint32_t last = static_cast<uint32_t>(colliders_.size() - 1);
  if (static_cast<uint32_t>(idx) != last) {
    // Move the last entry into the hole and rename it in its buckets.
    Entry& le = colliders_[last];
    for (int64_t c = le.cell0; c <= le.cell1; ++c)
      for (uint32_t& v : buckets_[bucketOf(c)])
        if (v == last) v = static_cast<uint32_t>(idx);
    for (uint32_t& v : movedColliders_)
      if (v == last) v = static_cast<uint32_t>(idx);
    for (uint32_t& v : subjects_)
      if (v == last) v = static_cast<uint32_t>(idx);
    colliders_[idx] = le;
    colliderIndexById_[le.obj->id_] = idx;
  }
  // After the renaming this finds something only if the removed collider was itself the last.
  // Otherwise its old index may remain in the moved list, where it now means the entry that took
  // its place and causes just one more refresh.
  movedColliders_.erase(std::remove(movedColliders_.begin(), movedColliders_.end(), last), movedColliders_.end());
  subjects_.erase(std::remove(subjects_.begin(), subjects_.end(), last), subjects_.end());
  colliders_.pop_back();
  subjectsDirty_ = true;
  // Pairs that name it fail their look-up and drop out at the next detection (ids are never reused).
  colliderIndexById_[obj->id_] = -1;
}

void Scene::colliderMoved(GameObject* obj) {
  if (obj->id_ >= colliderIndexById_.size()) return;
  int32_t idx = colliderIndexById_[obj->id_];
  if (idx >= 0 && colliders_[idx].version != ~0ull) {
    // The marker keeps a collider that moves several times in a frame from being queued each time.
    // refreshEntry() sets it back to 0.
    colliders_[idx].version = ~0ull;  // queued
    movedColliders_.push_back(static_cast<uint32_t>(idx));
  }
}

void Scene::refreshEntry(uint32_t idx) {
  Entry& e = colliders_[idx];
  const BoxCollider& bc = *e.obj->collider_;
  Vec3 c = e.obj->transformPoint(bc.center);
  // The absolute value keeps min below max under a mirrored scale. With centre z 100, size 10 and
  // scale -2, the half size is 10, the box runs from 90 to 110, and it lies in cells 2 and 3.
  Vec3 s = glm::abs(e.obj->lossyScale() * bc.size) * 0.5;
  e.min = c - s;
  e.max = c + s;
  e.version = 0;
  if (bc.subject != e.subject) {
    e.subject = bc.subject;
    subjectsDirty_ = true;
  }
  int64_t c0 = cellOf(e.min.z), c1 = cellOf(e.max.z);
  if (c1 - c0 > 63) c1 = c0 + 63;  // very long colliders are rare; cap the spread
  // A move within the same cells needs no bucket work, since the box itself has been updated
  // above. A new entry never stops here, because its range is empty.
  if (c0 == e.cell0 && c1 == e.cell1) return;
  for (int64_t k = e.cell0; k <= e.cell1; ++k) {
    auto& b = buckets_[bucketOf(k)];
    b.erase(std::remove(b.begin(), b.end(), idx), b.end());
  }
  e.cell0 = c0;
  e.cell1 = c1;
  for (int64_t k = c0; k <= c1; ++k) {
    auto& b = buckets_[bucketOf(k)];
    if (std::find(b.begin(), b.end(), idx) == b.end()) b.push_back(idx);
  }
}

void Scene::detectContacts() {
  for (size_t i = 0; i < movedColliders_.size(); ++i) {
    uint32_t idx = movedColliders_[i];
    if (idx < colliders_.size()) refreshEntry(idx);
  }
  movedColliders_.clear();
  if (crowdRoomPending_) {
    // Cells where the level parks what is not in play gather far more colliders than a stretch of
    // road; once everything has its place, they get room for every collider the scene can hold
    // (no cell lists one twice), so parking more of them later never allocates.
    crowdRoomPending_ = false;
    for (auto& b : buckets_)
      if (b.size() > 8) b.reserve(colliders_.capacity());
  }
  if (subjectsDirty_) {
    subjectsDirty_ = false;
    subjects_.clear();
    // Overlaps are sought from the subjects' side only, so two colliders that are both not
    // subjects never make a contact.
    for (uint32_t i = 0; i < colliders_.size(); ++i)
      if (colliders_[i].obj->collider_->subject) subjects_.push_back(i);
  }

  nextOverlapping_.clear();
  for (uint32_t si : subjects_) {
    Entry& s = colliders_[si];
    if (!s.obj->activeInHierarchy_ || !s.obj->collider_->enabled) continue;
    // A collider that spans several cells turns up in several buckets. It is taken once here, so
    // that it makes one pair with this subject.
    candidates_.clear();
    for (int64_t k = s.cell0; k <= s.cell1; ++k)
      for (uint32_t ci : buckets_[bucketOf(k)])
        if (ci != si && std::find(candidates_.begin(), candidates_.end(), ci) == candidates_.end())
          candidates_.push_back(ci);
    for (uint32_t ci : candidates_) {
      Entry& o = colliders_[ci];
      if (!o.obj->activeInHierarchy_ || !o.obj->collider_->enabled) continue;
      if (o.obj->isDescendantOf(s.obj) || s.obj->isDescendantOf(o.obj)) continue;
      // The comparisons are strict, so boxes that just touch count as overlapping: a max.x of 2
      // against a min.x of 2 is not rejected.
      if (s.max.x < o.min.x || s.min.x > o.max.x || s.max.y < o.min.y || s.min.y > o.max.y ||
          s.max.z < o.min.z || s.min.z > o.max.z)
        continue;
      nextOverlapping_.push_back(Pair{s.obj->id_, o.obj->id_});
    }
  }
  // Report each overlap that was not there last frame, once, in a stable order.
  overlapping_.swap(nextOverlapping_);
  // After the swap overlapping_ holds this frame's pairs and nextOverlapping_ those of the last
  // one. A pair that parts and meets again is reported again. Pairs are kept as ids and looked up
  // one by one, because handlers may destroy objects or register colliders, which shifts the
  // indexes.
  for (const Pair& p : overlapping_) {
    bool known = false;
    for (const Pair& q : nextOverlapping_)
      if (q.a == p.a && q.b == p.b) { known = true; break; }
    if (known) continue;
    auto lookup = [this](uint32_t id) -> GameObject* {
      if (id >= colliderIndexById_.size() || colliderIndexById_[id] < 0) return nullptr;
      return colliders_[colliderIndexById_[id]].obj;
    };
    GameObject* a = lookup(p.a);
    GameObject* b = lookup(p.b);
    if (!a || !b || a->destroyed_ || b->destroyed_) continue;
    // One trigger is enough for both sides to get onTriggerEnter() instead of onContact().
    bool trigger = a->collider_->isTrigger || b->collider_->isTrigger;
    for (size_t i = 0; i < a->components_.size(); ++i) {
      Component* c = a->components_[i];
      if (c->dead_ || !c->enabled || !a->activeInHierarchy_) continue;
      trigger ? c->onTriggerEnter(*b) : c->onContact(*b);
      if (b->destroyed_) break;
    }
    // If a handler of the first object destroyed either of the two, the second object is not told
    // of the contact.
    if (b->destroyed_ || a->destroyed_) continue;
    for (size_t i = 0; i < b->components_.size(); ++i) {
      Component* c = b->components_[i];
      if (c->dead_ || !c->enabled || !b->activeInHierarchy_) continue;
      trigger ? c->onTriggerEnter(*a) : c->onContact(*a);
      if (a->destroyed_) break;
    }
  }
}

}  // namespace engine
