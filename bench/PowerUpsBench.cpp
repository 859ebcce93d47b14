// Steady running under the magnet: the character runs through a line of track coins on five
// pieces that are recycled ahead of it, the magnet pulling the coins in and the flashes
// going on and off. Reports heap allocations per frame and the frame time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "objects/CollectiblesScript.h"
#include "presentation/CameraScript.h"
#include "presentation/CollectibleSoundManager.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"
#include "track/PathObject.h"

namespace {

using engine::GameObject;
using engine::Vec3;
using PC = velmora::PlayerController;

constexpr double kPieceLength = 400;
constexpr int kPieces = 5;
constexpr int kCoinsPerPiece = 20;

// Stands in for the track: a piece whose end is 100 behind is taken off the road for a frame,
// then laid again after the newest one.
struct Road : engine::Component {
  // Parallel to `waiting`: index i in both means the same piece, so an entry is added to both
  // together. The pointers don't own anything; the components were handed to the scene.
  std::vector<velmora::PathObject*> pieces;
  std::vector<bool> waiting;
  // Where the next recycled piece starts. The five pieces laid by the benchmark fill 0 to 2000, so
  // the first one recycled goes to 2000, the second to 2400, without a gap.
  double nextZ = kPieceLength * kPieces;
  void update() override {
    for (size_t i = 0; i < pieces.size(); ++i) {
      GameObject& o = pieces[i]->gameObject();
      // Checked before the distance test, so a piece taken off in one update is laid again in the
      // next and spends exactly one update deactivated.
      if (waiting[i]) {
        o.setPosition(Vec3(0, 0, nextZ));
        nextZ += kPieceLength;
        pieces[i]->activated = true;
        waiting[i] = false;
      } else if (o.position().z + kPieceLength < PC::playerZ - 100) {
        // The piece that starts at 0 ends at 400 and gets here once playerZ has passed 500.
        pieces[i]->activated = false;
        o.setPosition(Vec3(0, 0, -15000));
        waiting[i] = true;
      }
    }
  }
};

// The library calls this function anew for each repetition and while it settles the iteration
// count, so the world is rebuilt and warmed up each time, outside the timed loop.
void BM_MagnetOverCoinLine(benchmark::State& state) {
  engine::Registry::resetAll();
  engine::LoadErrors errors;
  if (!engine::Level::loadClips(VELMORA_DATA_DIR, errors)) {
    state.SkipWithError(errors.joined().c_str());
    return;
  }
  engine::Scene scene;
  engine::Level::setActiveScene(&scene);

  GameObject& roadObj = scene.create("Road");
  auto& road = static_cast<Road&>(scene.add(roadObj, std::make_unique<Road>(), "Road"));

  GameObject& sounds = scene.create("CollectibleSounds");
  sounds.addAudio();
  auto& sm = static_cast<velmora::CollectibleSoundManager&>(
      scene.add(sounds, std::make_unique<velmora::CollectibleSoundManager>(), "CollectibleSoundManager"));
  sm.audioClip = {"coin", "magnet"};

  GameObject& player = scene.create("Player");
  player.addAnimation().rig = "player";
  player.addAudio();
  engine::BoxCollider& pcol = player.addCollider();
  pcol.subject = true;
  pcol.center = Vec3(0, 4, 0);
  pcol.size = Vec3(4, 8, 4);
  auto& pc = static_cast<PC&>(scene.add(player, std::make_unique<PC>(), "PlayerController"));
  // Makes a child of the player with its renderer off, so every run starts with no effect showing.
  // The controller keeps the returned pointer, while the object stays in the scene.
  auto effect = [&](const char* name) {
    GameObject& o = scene.create(name, &player);
    o.setRendererEnabled(false);
    return &o;
  };
  pc.shadow = effect("PlayerShadow");
  pc.coinEffect = effect("coinEffect");
  pc.magnetEffect = effect("magnetEffect");
  pc.diamondEffect = effect("diamondEffect");
  pc.maskEffect = effect("maskEffect");
  pc.rollerSkates = effect("rollerSkates");

  for (int p = 0; p < kPieces; ++p) {
    GameObject& piece = scene.create("Piece" + std::to_string(p));
    piece.setPosition(Vec3(0, 0, p * kPieceLength));
    auto& path = static_cast<velmora::PathObject&>(scene.add(piece, std::make_unique<velmora::PathObject>(), "PathObject"));
    path.activated = true;
    road.pieces.push_back(&path);
    road.waiting.push_back(false);
    for (int c = 0; c < kCoinsPerPiece; ++c) {
      GameObject& coin = scene.create("Coin", &piece);
      // Positions are relative to the piece, so the coins move with it when it is recycled.
      // Integer division puts coins 0-6 at x -15, 7-13 at 0 and 14-19 at 15, spaced 20 apart in z:
      // coin 8 lies at (0, 2, 160), and the last one at z 380, inside the 400 of the piece.
      coin.setLocalPosition(Vec3((c / 7) % 3 * 15.0 - 15.0, 2, c * (kPieceLength / kCoinsPerPiece)));
      coin.renderer().model = "coin";
      engine::BoxCollider& cc = coin.addCollider();
      cc.isTrigger = true;
      cc.size = Vec3(4, 4, 4);
      auto& cs = static_cast<velmora::CollectiblesScript&>(
          scene.add(coin, std::make_unique<velmora::CollectiblesScript>(), "CollectiblesScript"));
      cs.collectibleType = velmora::CollectiblesScript::Collectibles::Coin;
    }
  }
  scene.setUpNew();

  // These are statics that outlive the scene, so each call sets them again rather than starting
  // from what the previous one left.
  velmora::CameraScript::cameraSet = true;
  velmora::GameScript::speedFactor = 1.5f;
  PC::state = velmora::CharacterState::Run;
  PC::playerRun = true;
  PC::enemyChasing = false;
  PC::magnetActivated = true;
  PC::magnetDistance = 1 << 30;
  pc.player->play("run");

  // Warm-up and measurement share this one frame. Time advances first because the scene step takes
  // the resulting delta.
  auto frame = [&] {
    engine::Time::advance();
    scene.step(engine::Time::deltaTime());
    engine::Routines::step();
  };
  // One full turn of the contact buckets, so that every bucket has seen its busiest moment.
  for (int i = 0; i < 30000; ++i) frame();

  // Read after set-up and warm-up, so their allocations stay out of the result. The counter covers
  // all threads of the program.
  const long long before = bench::allocations();
  const int coinsBefore = velmora::GameScript::currentCoinsCollected;
  long long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const double n = static_cast<double>(frames ? frames : 1);
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(bench::allocations() - before) / n);
  // Shows that coins really were collected while allocations were counted; near zero, the
  // allocation figure would describe a run without pickups.
  state.counters["coins_per_frame"] =
      benchmark::Counter(static_cast<double>(velmora::GameScript::currentCoinsCollected - coinsBefore) / n);
  // The scene is a local about to be destroyed, so the level must not keep its address.
  engine::Level::setActiveScene(nullptr);
}
BENCHMARK(BM_MagnetOverCoinLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
BENCHMARK_MAIN();
