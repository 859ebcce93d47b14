#include "objects/CollectiblesScript.h"

#include <memory>

#include "engine/Collider.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "missions/MissionsPack.h"
#include "presentation/CameraScript.h"
#include "presentation/CollectibleSoundManager.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using Kind = CollectiblesScript::Collectibles;
using PC = PlayerController;

VELMORA_COMPONENT(CollectiblesScript);

namespace {

// Traces only: every loose coin in play as [object id, x, y, z] (the glider's trail, and how
// the magnet pulls it).
const bool kLooseCoinsTraced = [] {
  engine::Registry::fields()["CollectiblesScript.looseCoins"] = engine::FieldAccess{
      [] {
        engine::Json list = engine::Json::array();
        engine::Engine* e = engine::Engine::current();
        if (!e) return list;
        for (const CollectiblesScript* c : e->scene().findAll<CollectiblesScript>()) {
          const GameObject& o = c->gameObject();
          if (c->collectibleType != Kind::Coin1 || !o.activeInHierarchy()) continue;
          const Vec3 p = o.position();
          list.push_back(engine::Json::array({o.id(), p.x, p.y, p.z}));
        }
        return list;
      },
      [](const std::string&, std::string& err) {
        err = "the loose coins are read only";
        return false;
      }};
  return true;
}();

constexpr double kCoinSpinRadians = 0.1;
constexpr double kGlowSpinRadians = 0.05;
constexpr double kLeftBehind = 100;  // passed by this much, an object leaves the run
// A coin the magnet has pulled this close to the character's middle has reached it. Coins
// pulled from behind trail the moving character by a few units and would never touch it.
constexpr double kMagnetReach = 8;

void playSound(int id) {
  if (CollectibleSoundManager* s = CollectibleSoundManager::collectibleSoundManager) s->playSound(id);
}

// Spreads the coins' spin phases along the road.
void turnByPlace(GameObject& o) {
  Vec3 p = o.position();
  o.rotate(Vec3(0, p.z + 2 * p.x, 0), GameObject::Space::Self);
}

}  // namespace

void CollectiblesScript::configure(const engine::ComponentConfig& cfg) {
  // The kind by name ("Coin", "Magnet", ...) or by its number.
  const engine::Json* kind = cfg.raw("collectibleType");
  const auto& names = engine::EnumNames<Collectibles>::names();
  int k = -1;
  if (kind && kind->is_string()) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == kind->get<std::string>()) k = static_cast<int>(i);
  } else if (kind && kind->is_number_integer()) {
    k = kind->get<int>();
  }
  if (k < 0 || k >= static_cast<int>(names.size()))
    cfg.error("collectibleType", "expected one of Coin, Coin1, Magnet, Diamond, Skates, MegaCoin, GliderCollectible");
  else
    collectibleType = static_cast<Collectibles>(k);
  glowEffect = cfg.object("glowEffect", true);
  const engine::BoxCollider* c = cfg.owner().collider();
  if (!c || !c->isTrigger) cfg.error("a pick-up needs a trigger collider on its object");
}

void CollectiblesScript::start() {
  GameObject& me = gameObject();
  position = me.position();
  switch (collectibleType) {
    case Kind::Coin1:
      turnByPlace(me);
      break;
    case Kind::Coin:
      if (me.parent()) nextPointObject = me.parent()->getInParent<PathObject>();
      me.setRendererEnabled(true);
      localPositionOnStart = me.localPosition();
      stateReset = true;
      turnByPlace(me);
      break;
    default:
      me.setActive(false);
      stateReset = true;
      break;
  }
}

bool CollectiblesScript::reuse() {
  // Only what start() and play change; the kind and the glow are the configured ones.
  enabled = true;
  nextPointObject = nullptr;
  stateReset = false;
  localPositionOnStart = engine::Vec3(0, 0, 0);
  position = engine::Vec3(0, 0, 0);
  return true;
}

void CollectiblesScript::Park() {
  GameObject& me = gameObject();
  me.setPosition(parkingPoint);
  stateReset = true;
  me.setActive(false);
}

void CollectiblesScript::update() {
  GameObject& me = gameObject();
  position = me.position();

  if (collectibleType == Kind::Coin) {
    // A coin without a piece behaves as if its piece were always on the road.
    const bool onRoad = !nextPointObject || nextPointObject->activated;
    if (!onRoad && !stateReset) {
      stateReset = true;
      me.setRendererEnabled(true);
      me.setLocalPosition(localPositionOnStart);
    }
    if (!(CameraScript::cameraSet && onRoad && position.z >= 0)) return;
  }

  stateReset = false;

  if (PC::endCutscene && collectibleType != Kind::Coin) {
    // Out of the capture scene's picture; left switched on, as the scene wants it.
    me.setPosition(parkingPoint);
    stateReset = true;
    return;
  }

  const bool taken = collectibleType == Kind::Coin && !me.renderer().enabled;
  if (taken) {
    // A taken track coin keeps its place, hidden, until its piece is recycled.
  } else if (collectibleType == Kind::Coin || collectibleType == Kind::Coin1) {
    me.turnAboutVertical(kCoinSpinRadians * engine::kRadToDeg);
    if (PC::magnetActivated) {
      const double d = position.z - PC::playerZ;
      double f = 0;
      if (d <= 40) f = 0.3;
      else if (d <= 60) f = 0.2;
      else if (d <= 80) f = 0.1;
      if (f > 0) {
        const Vec3 pulled = engine::lerp(position, Vec3(PC::playerX, PC::playerY + 5, PC::playerZ + 10), f);
        me.setPosition(pulled);
        if (glm::distance(pulled, Vec3(PC::playerX, PC::playerY + 5, PC::playerZ)) <= kMagnetReach) {
          PickUp();
          return;
        }
      }
    }
  } else if (glowEffect) {
    glowEffect->rotateAround(glowEffect->position(), Vec3(0, 0, 1), kGlowSpinRadians * engine::kRadToDeg);
  }

  if (position.z <= PC::playerZ - kLeftBehind) {
    if (collectibleType == Kind::Coin1) {
      me.scene().destroyImmediate(&me);
    } else if (collectibleType != Kind::Coin) {
      Park();
    }
  }
}

void CollectiblesScript::onTriggerEnter(GameObject& /*other*/) {
  // A taken track coin waits hidden in place for its piece's next use; the character running
  // through it again (after a revive, say) must not count it twice.
  if (collectibleType == Kind::Coin && !gameObject().renderer().enabled) return;
  PickUp();
}

void CollectiblesScript::PickUp() {
  const double now = engine::Time::time();
  switch (collectibleType) {
    case Kind::Coin:
    case Kind::Coin1:
      PC::collectCoin = true;
      PC::effectTime = now;
      GameScript::currentCoinsCollected += PC::bikeActivated ? 4 : 1;
      MissionsPack::countCoin(PC::gliderActivated, PC::magnetActivated);
      playSound(CollectibleSoundManager::SOUND_COIN);
      break;
    case Kind::Magnet:
      PC::collectMagnet = true;
      PC::effectTime = now;
      PC::positionWhenMagnetActivated = PC::playerZ;
      PC::magnetActivated = true;
      playSound(CollectibleSoundManager::SOUND_MAGNET);
      break;
    case Kind::Diamond:
      PC::collectDiamond = true;
      PC::effectTime = now;
      PC::timeSinceDiamondActivated = now;
      PC::diamondActivated = true;
      GameScript::currentDiamondsCollected += 1;
      playSound(CollectibleSoundManager::SOUND_MAGNET);
      MissionsPack::countDiamond();
      break;
    case Kind::Skates:
      PC::collectMagnet = true;
      PC::skates = true;
      PC::collectCoin = true;
      PC::effectTime = now;
      playSound(CollectibleSoundManager::SOUND_MAGNET);
      MissionsPack::countSkates();
      break;
    case Kind::MegaCoin:
      GameScript::currentCoinsCollected += 1000;
      PC::collectDiamond = true;
      PC::effectTime = now;
      playSound(CollectibleSoundManager::SOUND_MAGNET);
      MissionsPack::countMegaCoin();
      break;
    case Kind::GliderCollectible:
      PC::collectMagnet = true;
      PC::collectCoin = true;
      PC::effectTime = now;
      PC::glider = true;
      playSound(CollectibleSoundManager::SOUND_MAGNET);
      break;
  }

  GameObject& me = gameObject();
  if (collectibleType == Kind::Coin) {
    me.setRendererEnabled(false);
    return;
  }
  Park();
  if (collectibleType == Kind::Coin1) me.scene().destroy(&me);
}

}  // namespace velmora
