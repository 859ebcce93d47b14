// Loading the game data: problems are named by file, entry and reason, and the real data loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/App.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "track/CheckedPieces.h"

namespace fs = std::filesystem;

namespace {

fs::path makeData(const std::string& game) {
  fs::path d = fs::temp_directory_path() / ("velmora-data-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(std::rand()));
  fs::create_directories(d / "levels");
  fs::create_directories(d / "clips");
  std::ofstream(d / "clips" / "a.json") << R"({"r": {"idle": {"length": 1}}})";
  std::ofstream(d / "levels" / "start.json") << R"({"objects": []})";
  std::ofstream(d / "levels" / "game.json") << game;
  fs::copy_file(fs::path(VELMORA_DATA_DIR) / "settings.json", d / "settings.json");
  return d;
}

TEST(LevelLoad, ProblemsNameFileEntryAndReason) {
  struct Case {
    const char* game;
    const char* expect;
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "colour": [1,1,1]}]})", "levels/game.json: A: unknown key \"colour\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})", "unknown component type \"NoSuchThing\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "UILabel", "txt": "x"}]}]})", "A#UILabel: unknown setting \"txt\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "UILabel", "fontSize": "big"}]}]})", "A#UILabel.fontSize: expected a number"},
      {R"({"objects": [{"name": "A", "rig": "nope"}]})", "rig: no clip set named"},
      {R"({"objects": [{"position": [0, 0, 0]}]})", "object without a name"},
      {R"({"objects": [ {"name": "A"} )", "not valid JSON"},
      {R"({"include": ["missing.json"]})", "missing.json: (file): cannot be read"},
  };
  for (const Case& c : cases) {
    fs::path d = makeData(c.game);
    std::ostringstream out, err;
    EXPECT_EQ(app::dataCheck(d.string(), out, err), 1) << c.game;
    EXPECT_NE(err.str().find(c.expect), std::string::npos) << "wanted: " << c.expect << "\ngot: " << err.str();
    fs::remove_all(d);
  }
  engine::Registry::resetAll();
}

TEST(LevelLoad, TheGameDataIsValid) {
  std::ostringstream out, err;
  EXPECT_EQ(app::dataCheck(VELMORA_DATA_DIR, out, err), 0) << err.str();
  engine::Registry::resetAll();
}

// The program remembers piece files that passed their check; a changed file is checked again.
TEST(LevelLoad, RememberedPiecesAreOnlyThoseThatPassedAndChangedOnesAreCheckedAgain) {
  fs::path d = makeData(R"({"objects": [{"name": "Road", "generate": {"kind": "trackPieces", "files": ["track/p.json"]}}]})");
  fs::create_directories(d / "track");
  const fs::path memory = d / "cache" / "checked-pieces";
  auto writePieces = [&](const char* nearRow) {
    std::ofstream(d / "track" / "p.json") << R"({"rowLength": 20, "pieces": [{"name": "P", "rows": ["...", "...", "...", "...", ")"
                                          << nearRow << R"(", "..."]}]})";
  };
  auto load = [&] {
    engine::Registry::resetAll();
    engine::LoadErrors errors;
    engine::Level::setDataDir(d.string());
    EXPECT_TRUE(engine::Level::loadClips(d.string(), errors));
    engine::Scene scene;
    engine::Level::setActiveScene(&scene);
    engine::Level::load(d.string(), 1, scene, errors);
    engine::Level::setActiveScene(nullptr);
    return errors.joined();
  };
  auto remembered = [&] {
    std::ifstream in(memory);
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l.size() == 32;  // digests only
    return n;
  };
  std::string err;
  ASSERT_TRUE(engine::Settings::load(d.string(), "", err)) << err;
  fs::create_directories(memory.parent_path());
  std::ofstream(memory) << "not a digest\n";  // whatever else the file holds is ignored
  velmora::track::CheckedPieces::useFile(memory.string());

  writePieces("...");
  EXPECT_EQ(load(), "");
  EXPECT_EQ(remembered(), 1);

  writePieces("T..");  // a bin in the stretch kept clear for the arriving character
  velmora::track::CheckedPieces::useFile(memory.string());  // as a later start reads it
  EXPECT_NE(load().find("kept clear"), std::string::npos) << "changed data is searched again";
  EXPECT_EQ(remembered(), 1) << "a file with problems is not remembered";

  velmora::track::CheckedPieces::useFile("");
  fs::remove_all(d);
  engine::Registry::resetAll();
}

TEST(Settings, UnknownKeysAndBadValuesAreNamedAndSecretsHidden) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  EXPECT_FALSE(engine::Settings::override("no_such_key=1", err));
  EXPECT_NE(err.find("no_such_key"), std::string::npos);
  EXPECT_FALSE(engine::Settings::override("window_width=wide", err));
  EXPECT_NE(err.find("window_width"), std::string::npos);
  EXPECT_TRUE(engine::Settings::override("analytics_key=s3cr3t-value", err)) << err;
  EXPECT_EQ(engine::Settings::str("analytics_key"), "s3cr3t-value");
  EXPECT_EQ(engine::Settings::describe().find("s3cr3t-value"), std::string::npos);
  EXPECT_TRUE(engine::Settings::override("score_server=http://127.0.0.1:9", err));
  EXPECT_EQ(engine::Settings::str("score_server"), "http://127.0.0.1:9");
}

}  // namespace
