/*
 * Times a single integer write and a single integer read on the SQLite profile store. Each
 * benchmark opens a new profile in its own temporary directory, and releases the store before
 * deleting that directory.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/sqlite/SqliteProfileStore.h"

namespace {

// One durable write, as the game does it when a value changes (a purchase, a setting).
void BM_ProfileSetInt(benchmark::State& state) {
  // mkdtemp replaces the XXXXXX in this string in place, so afterwards `dir` holds the real path.
  std::string dir = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string message;
  auto store = platform::SqliteProfileStore::open(dir + "/profile.db", message);
  if (!store) {
    state.SkipWithError(message.c_str());
    return;
  }
  int coins = 0;
  // The value goes 1, 2, 3 and so on, so no write repeats the value already stored.
  for (auto _ : state) store->setInt("Coins", ++coins);
  store.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProfileSetInt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProfileGetInt(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string message;
  auto store = platform::SqliteProfileStore::open(dir + "/profile.db", message);
  if (!store) {
    state.SkipWithError(message.c_str());
    return;
  }
  // Stored before timing, so the loop measures reading a key that exists.
  store->setInt("Coins", 42);
  for (auto _ : state) benchmark::DoNotOptimize(store->getInt("Coins"));
  store.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProfileGetInt)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
