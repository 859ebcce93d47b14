// The road in steady running: the track component with every piece of the game data, the
// character's z moved on by 6 units a frame (the fastest level). One frame's time and heap
// allocations, and the wall time of 36,000 frames (ten minutes of play).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "AllocCounter.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "platform/Platform.h"
#include "platform/headless/MemoryProfileStore.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "track/GameScript.h"

namespace {

using Json = nlohmann::json;

// The track's level file on its own: references to objects of the other level files (the
// pick-up pool, the characters, the glider coin, the score board) are left out.
struct Road {
  platform::MemoryProfileStore profile;
  std::unique_ptr<engine::Scene> scene;
  Json level;

  bool build() {
    engine::Registry::resetAll();
    engine::Time::resetStatics();
    engine::Random::seed(1);
    engine::Log::setSink(nullptr);
    engine::Log::setKeep(false);
    platform::Services::profile = &profile;
    std::string err;
    engine::Settings::load(VELMORA_DATA_DIR, "", err);
    engine::Level::setDataDir(VELMORA_DATA_DIR);
    engine::LoadErrors errors;
    if (!engine::Level::loadClips(VELMORA_DATA_DIR, errors)) return false;
    std::ifstream in(std::string(VELMORA_DATA_DIR) + "/levels/track.json");
    std::stringstream ss;
    ss << in.rdbuf();
    level = Json::parse(ss.str(), nullptr, true, true);
    for (Json& o : level["objects"])
      if (o["name"] == "Track")
        for (const char* k : {"listOfAllPowers", "coin", "LiselPlayer", "TovanPlayer", "highScoreBoard"}) o["components"][0].erase(k);
    scene = std::make_unique<engine::Scene>();
    engine::Level::setActiveScene(scene.get());
    engine::LoadContext ctx(*scene, errors);
    for (const Json& o : level["objects"]) ctx.build(o, nullptr, "levels/track.json", "");
    ctx.configureAll();
    if (!errors.empty()) {
      std::fprintf(stderr, "%s", errors.joined().c_str());
      return false;
    }
    scene->setUpNew();
    velmora::GameScript::isTutorialOn = false;
    velmora::CameraScript::cameraSet = true;
    velmora::GameScript::SetNewGameVariables();
    return true;
  }
  void frame() {
    velmora::PlayerController::playerZ += 6;
    engine::Time::advance();
    scene->step(engine::Time::deltaTime());
  }
  ~Road() {
    scene.reset();
    engine::Level::setActiveScene(nullptr);
    platform::Services::profile = nullptr;
  }
};
using velmora::GameScript;

void BM_TrackFrameSteadyRunning(benchmark::State& state) {
  Road road;
  if (!road.build()) {
    state.SkipWithError("the track's level file did not load");
    return;
  }
  // Past the first pieces: the decks of the queues and the broad phase have their room.
  for (int i = 0; i < 20000; ++i) road.frame();
  std::vector<double> us;
  us.reserve(1 << 20);
  const long long before = bench::allocations();
  long long frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    road.frame();
    auto t1 = std::chrono::steady_clock::now();
    if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    ++frames;
  }
  const long long allocs = bench::allocations() - before;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames ? frames : 1);
  state.counters["pieces_on_road"] = static_cast<double>(GameScript::pathObject.size());
}
BENCHMARK(BM_TrackFrameSteadyRunning)->Unit(benchmark::kMicrosecond)->Iterations(60000);

void BM_Track36000Frames(benchmark::State& state) {
  for (auto _ : state) {
    Road road;
    if (!road.build()) {
      state.SkipWithError("the track's level file did not load");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 36000; ++i) road.frame();
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(GameScript::lastPathObject);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.counters["pieces_on_road"] = static_cast<double>(GameScript::pathObject.size());
  }
}
BENCHMARK(BM_Track36000Frames)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
