// One headless frame of a level with 2,000 active objects and their components.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"
#include "engine/Collider.h"
#include "engine/Component.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace {

// A typical per-frame component: reads its position and moves a little.
struct Mover : engine::Component {
  double speed = 0.1;
  void update() override {
    engine::Vec3 p = gameObject().localPosition();
    p.z += speed;
    if (p.z > 1000) p.z = 0;
    gameObject().setLocalPosition(p);
  }
};
struct Idle : engine::Component {
  int n = 0;
  void update() override { ++n; }
};

void BM_Frame2000Objects(benchmark::State& state) {
  engine::Registry::resetAll();
  engine::Scene scene;
  engine::GameObject& player = scene.create("player");
  auto& pc = player.addCollider();
  pc.subject = true;
  for (int i = 0; i < 2000; ++i) {
    engine::GameObject& o = scene.create("o" + std::to_string(i));
    o.setLocalPosition(engine::Vec3((i % 3 - 1) * 15.0, 0, i * 2.0));
    if (i % 4 == 0) scene.add(o, std::make_unique<Mover>(), "Mover");
    else scene.add(o, std::make_unique<Idle>(), "Idle");
    if (i % 5 == 0) o.addCollider().size = engine::Vec3(4, 4, 4);
  }
  scene.setUpNew();
  // Warm up until every moving collider has visited every bucket it will use.
  for (int i = 0; i < 11000; ++i) scene.step(engine::Time::kStep);
  long long before = bench::allocations();
  long long frames = 0;
  for (auto _ : state) {
    engine::Time::advance();
    scene.step(engine::Time::deltaTime());
    engine::Routines::step();
    player.setLocalPosition(player.localPosition() + engine::Vec3(0, 0, 4.5));
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(bench::allocations() - before) / static_cast<double>(frames ? frames : 1));
}
BENCHMARK(BM_Frame2000Objects)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
