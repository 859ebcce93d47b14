// Loading the game data: problems are named by file, entry and reason, and the real data loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/App.h"
#include "engine/DataLimits.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "track/CheckedPieces.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway data directory that is complete enough to load: one clip set "r", an empty
// start level, the given text as levels/game.json and a copy of the real settings. The pid keeps
// test processes running at the same time apart, and the random number separates calls within one
// process. The caller owns the directory and has to remove it.
fs::path makeData(const std::string& game) {
  fs::path d = fs::temp_directory_path() / ("velmora-data-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(std::rand()));
  fs::create_directories(d / "levels");
  fs::create_directories(d / "clips");
  // Each stream here is a temporary, so its file is flushed and closed at the end of the
  // statement, before anything reads it.
  std::ofstream(d / "clips" / "a.json") << R"({"r": {"idle": {"length": 1}}})";
  std::ofstream(d / "levels" / "start.json") << R"({"objects": []})";
  // The text goes in exactly as given, so a case can pass broken JSON as well as a valid level
  // with bad content.
  std::ofstream(d / "levels" / "game.json") << game;
  fs::copy_file(fs::path(VELMORA_DATA_DIR) / "settings.json", d / "settings.json");
  return d;
}

TEST(LevelLoad, ProblemsNameFileEntryAndReason) {
  // "game" is the whole of levels/game.json, and "expect" is a part of the message that has to
  // appear somewhere in the output.
  struct Case {
    const char* game;
    const char* expect;
  };
  // Messages about a component name it as object#Type, with the key after a dot when its value is
  // at fault, as in A#UILabel.fontSize. The last case expects the included file's own name in
  // front of the reason.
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
    // Every case gets a fresh directory, so nothing written for one can change the result of the
    // next.
    fs::path d = makeData(c.game);
    std::ostringstream out, err;
    // dataCheck returns 1 when it found problems and 0 for good data, and writes the problems to
    // the second stream.
    EXPECT_EQ(app::dataCheck(d.string(), out, err), 1) << c.game;
    EXPECT_NE(err.str().find(c.expect), std::string::npos) << "wanted: " << c.expect << "\ngot: " << err.str();
    fs::remove_all(d);
  }
  // The registry is static and outlives the test, so it is reset after the last load and not left
  // for the next test in the process.
  engine::Registry::resetAll();
}

TEST(LevelLoad, NumbersOutOfTheirRangeAreNamedWithTheRange) {
  struct Case {
    std::string file, text;  // written into the fixture over the defaults
    std::string expect;
  };
  // Paths are relative to the data directory, which is also how the messages print them.
  const std::string game = "levels/game.json", track = "track/t.json", clips = "clips/a.json";
  // A level whose one object refers to track/t.json, which is what gets that file read. The clips
  // cases use this level too, although no t.json is written for them. That does no harm, because
  // only the expected part of the output is looked for.
  const std::string pieces = R"({"objects": [{"name": "Road", "generate": {"kind": "trackPieces", "files": ["track/t.json"]}}]})";
  // Two kinds of limit are covered. The general one, -1000000 to 1000000, names the place by its
  // path in the document, and the narrower ones belong to a single key. A rowLength of 1e308
  // breaks the general limit, while 999999 passes it and is refused by the key's own 1 to 100.
  // Likewise a jump of 30 seconds would fit the 60 allowed for "idle" but not the 5 allowed for
  // the player's jump.
  const Case cases[] = {
      {game, R"({"objects": [{"name": "A", "position": [1e308, 0, 0]}]})",
       "levels/game.json: objects[0](A).position[0]: 1e+308 is outside the range of game data numbers, from -1000000 to 1000000"},
      {game, R"({"objects": [{"name": "A", "children": [{"name": "B", "scale": -2000000}]}]})",
       "objects[0](A).children[0](B).scale: -2000000 is outside the range"},
      {game, R"({"objects": [{"name": "A", "components": [{"type": "UILabel", "fontSize": 99999999999}]}]})",
       "components[0].fontSize: 99999999999 is outside the range"},
      {game, R"({"objects": [{"name": "A", "components": [{"type": "UITextField", "maxLength": 5000}]}]})",
       "A#UITextField.maxLength: must be from 1 to 1000"},
      {game, R"({"objects": [{"name": "A", "components": [{"type": "UISprite", "fillAmount": 1.5}]}]})",
       "A#UISprite.fillAmount: must be from 0 to 1"},
      {game, R"({"objects": [{"name": "A", "components": [{"type": "TweenAlpha", "duration": 4000}]}]})",
       "A#TweenAlpha.duration: must be from 0 to 600"},
      {game, R"({"objects": [{"name": "A", "components": [{"type": "UILabel", "color": [2, 0, 0]}]}]})",
       "A#UILabel.color: colour parts must be from 0 to 1"},
      {game, R"({"objects": [{"name": "A", "color": [0, -1, 0]}]})", "A: color: parts must be numbers from 0 to 1"},
      {game, R"({"objects": [{"name": "A", "audio": {"volume": 3}}]})", "A: audio.volume: must be a number from 0 to 1"},
      {clips, R"({"r": {"idle": {"length": 1e30}}})", "clips/a.json: r.idle.length: 1e+30 is outside the range"},
      {clips, R"({"r": {"idle": {"length": 3600}}})", "clips/a.json: r.idle.length: must be from 0.001 to 60 seconds"},
      {clips, R"({"player": {"jump": {"length": 30}}})", "clips/a.json: player.jump.length: must be from 0.001 to 5 seconds"},
      {track, R"({"rowLength": 1e308, "pieces": [{"name": "P", "rows": ["..."]}]})",
       "track/t.json: rowLength: 1e+308 is outside the range"},
      {track, R"({"rowLength": 999999, "pieces": [{"name": "P", "rows": ["..."]}]})",
       "track/t.json: (file): rowLength: must be a number from 1 to 100"},
      {track, R"({"rowLength": 0, "pieces": [{"name": "P", "rows": ["..."]}]})", "rowLength: must be a number from 1 to 100"},
      {track, R"({"pieces": [{"name": "P", "length": 1e308}]})", "track/t.json: pieces[0](P).length: 1e+308 is outside"},
      {track, R"({"pieces": [{"name": "P", "length": 6000}]})", "track/t.json: P: length 6000 must be from 1 to 5000"},
      {track, R"({"rowLength": 100, "pieces": [{"name": "P", "rows": [)" + [] {
         // Builds 51 quoted rows with a comma before each but the first. At a rowLength of 100
         // they make 5100, one row over the limit of 5000, so the length is refused even though no
         // "length" key is given.
         std::string rows;
         for (int i = 0; i < 51; ++i) rows += std::string(i ? "," : "") + "\"...\"";
         return rows;
       }() + "]}]}",
       "track/t.json: P: length 5100 (51 rows) must be from 1 to 5000"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, cut short so that the long generated text does not
    // flood it.
    SCOPED_TRACE(c.text.substr(0, 120));
    // A level case becomes game.json itself; for the other files the level is the one that refers
    // to the track file.
    fs::path d = makeData(c.file == game ? c.text : pieces);
    // An ofstream does not create directories and fails without a word, so the folder has to exist
    // before the file is written.
    fs::create_directories(d / "track");
    // For the clips cases this replaces the a.json that makeData has just written.
    if (c.file != game) std::ofstream(d / c.file) << c.text;
    std::ostringstream out, err;
    EXPECT_EQ(app::dataCheck(d.string(), out, err), 1);
    EXPECT_NE(err.str().find(c.expect), std::string::npos) << "wanted: " << c.expect << "\ngot: " << err.str();
    fs::remove_all(d);
  }
  engine::Registry::resetAll();
}

TEST(LevelLoad, ADataFileThatIsNotAFileIsRefused) {
  // Both bad entries are reached through "include", and both must be reported by one check, so
  // refusing the first may not stop the second from being looked at.
  fs::path d = makeData(R"({"include": ["levels/pipe.json", "levels/folder.json"]})");
  ASSERT_EQ(::mkfifo((d / "levels" / "pipe.json").c_str(), 0600), 0);
  // The folder carries a .json name, so only its type on disk tells it from a data file.
  fs::create_directories(d / "levels" / "folder.json");
  std::ostringstream out, err;
  EXPECT_EQ(app::dataCheck(d.string(), out, err), 1);  // returns at once: a FIFO with no writer is not waited on
  EXPECT_NE(err.str().find("levels/pipe.json: (file): is a FIFO, not a file"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("levels/folder.json: (file): is a directory, not a file"), std::string::npos) << err.str();
  fs::remove_all(d);
  engine::Registry::resetAll();
}

// Nesting is limited in the parse itself: a document of 50,000 brackets is refused by name before
// anything walks it (the walk that checks numbers once ran out of stack on it).
TEST(LevelLoad, NestingDeeperThanTheLimitIsNamedByEveryReader) {
  // Gives exactly n levels of nesting; arrays(2) is "[[]]".
  auto arrays = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // Gives n nested objects around the number 1, so objects(2) is {"a":{"a":1}}. The number itself
  // does not count as a level.
  auto objects = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "{\"a\":";
    return s + "1" + std::string(n, '}');
  };
  nlohmann::json j;
  std::string why;
  // The limit is inclusive: a document of exactly kJsonDepth levels is accepted, and the loop
  // below shows that one more is refused.
  EXPECT_TRUE(engine::parseJson(arrays(engine::limits::kJsonDepth), j, why)) << why;
  EXPECT_TRUE(engine::parseJson(objects(engine::limits::kJsonDepth), j, why)) << why;
  // The last text begins with a comment line, which must neither hide the nesting nor turn the
  // reason into a syntax error.
  for (const std::string& deep : {arrays(engine::limits::kJsonDepth + 1), objects(engine::limits::kJsonDepth + 1),
                                  "[" + arrays(50000) + "]", "// a comment\n" + objects(50000)}) {
    // Cleared so that the reason left by the previous text cannot satisfy the comparison.
    why.clear();
    EXPECT_FALSE(engine::parseJson(deep, j, why));
    EXPECT_EQ(why, "nested deeper than 64 levels of arrays and objects");
  }

  const std::string pieces = R"({"objects": [{"name": "Road", "generate": {"kind": "trackPieces", "files": ["track/t.json"]}}]})";
  struct Case {
    std::string file, text, expect;
  };
  // One case for each kind of file that a data check reads here, so that no reader gets by with a
  // parse of its own that lacks the limit.
  const Case cases[] = {
      {"levels/game.json", R"({"objects": )" + arrays(50000) + "}", "levels/game.json: (file): nested deeper than 64"},
      {"clips/a.json", R"({"r": )" + objects(50000) + "}", "clips/a.json: (file): nested deeper than 64"},
      {"track/t.json", R"({"pieces": )" + arrays(50000) + "}", "track/t.json: (file): nested deeper than 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path d = makeData(c.file == "levels/game.json" ? c.text : pieces);
    fs::create_directories(d / "track");
    if (c.file != "levels/game.json") std::ofstream(d / c.file) << c.text;
    std::ostringstream out, err;
    EXPECT_EQ(app::dataCheck(d.string(), out, err), 1);
    EXPECT_NE(err.str().find(c.expect), std::string::npos) << err.str().substr(0, 2000);
    fs::remove_all(d);
  }
  engine::Registry::resetAll();

  // Settings are loaded apart from the levels, so the user's file and the default file are each
  // tried with a text that is too deep.
  fs::path d = makeData(R"({"objects": []})");
  std::ofstream(d / "user.json") << R"({"sound": )" + objects(50000) + "}";
  std::string err;
  EXPECT_FALSE(engine::Settings::load(d.string(), (d / "user.json").string(), err));
  EXPECT_EQ(err, (d / "user.json").string() + ": nested deeper than 64 levels of arrays and objects");
  // Overwrites the copied defaults. No user file is passed this time, so the error can only be
  // about settings.json.
  std::ofstream(d / "settings.json") << arrays(50000);
  EXPECT_FALSE(engine::Settings::load(d.string(), "", err));
  EXPECT_NE(err.find("settings.json: nested deeper than 64"), std::string::npos) << err;
  fs::remove_all(d);
  // Settings are static, so the real ones are loaded again after the failed loads for the tests
  // that follow.
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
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
  // The memory file lies inside the test's own directory and goes away with it.
  const fs::path memory = d / "cache" / "checked-pieces";
  // Writes one piece of six rows in which only the fifth varies. Swapping "..." for "T.." keeps
  // the name, the row count and even the file size, so the change shows only in the content.
  auto writePieces = [&](const char* nearRow) {
    std::ofstream(d / "track" / "p.json") << R"({"rowLength": 20, "pieces": [{"name": "P", "rows": ["...", "...", "...", "...", ")"
                                          << nearRow << R"(", "..."]}]})";
  };
  // Loads level 1 from an empty registry and returns the problems as one text, empty when there
  // are none.
  auto load = [&] {
    engine::Registry::resetAll();
    engine::LoadErrors errors;
    engine::Level::setDataDir(d.string());
    EXPECT_TRUE(engine::Level::loadClips(d.string(), errors));
    engine::Scene scene;
    engine::Level::setActiveScene(&scene);
    engine::Level::load(d.string(), 1, scene, errors);
    // The scene is local to this lambda, so the active pointer must be cleared before it is
    // destroyed.
    engine::Level::setActiveScene(nullptr);
    return errors.joined();
  };
  // Counts the lines of exactly 32 characters, so the 12-character "not a digest" is left out. A
  // missing file gives 0.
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
  // The one digest still there is that of the earlier, good content.
  EXPECT_EQ(remembered(), 1) << "a file with problems is not remembered";

  // CheckedPieces keeps its file between calls, so it is turned away from this path before the
  // directory is removed.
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
  // The real value stays available to code that asks for it by key; only the printed description
  // leaves it out.
  EXPECT_EQ(engine::Settings::str("analytics_key"), "s3cr3t-value");
  EXPECT_EQ(engine::Settings::describe().find("s3cr3t-value"), std::string::npos);
  EXPECT_TRUE(engine::Settings::override("score_server=http://127.0.0.1:9", err));
  EXPECT_EQ(engine::Settings::str("score_server"), "http://127.0.0.1:9");
}

TEST(Settings, NumbersOutsideTheirRangeAreRefusedWithTheKey) {
  std::string err;
  ASSERT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, "", err)) << err;
  // Covers values just past a bound, such as 8193, as well as nan, which compares false with both
  // bounds and would slip through a plain "below or above" test.
  for (const char* kv : {"window_width=-5", "window_width=0", "window_width=nan", "window_width=1e308",
                         "window_height=8193", "window_height=inf", "master_volume=1.5", "master_volume=-0.1"}) {
    err.clear();
    EXPECT_FALSE(engine::Settings::override(kv, err)) << kv;
    // Takes the part before the equals sign, so "window_width=-5" gives window_width.
    const std::string key = std::string(kv).substr(0, std::string(kv).find('='));
    EXPECT_NE(err.find("setting \"" + key + "\""), std::string::npos) << kv << ": " << err;
  }
  // err still holds the message of the last entry, master_volume=-0.1, so that entry has to stay
  // last in the list.
  EXPECT_NE(err.find("outside its range 0 to 1"), std::string::npos) << err;
  // This has to come before the next loop, which sets the width to 64. That loop also shows that
  // the bounds themselves are allowed.
  EXPECT_EQ(engine::Settings::num("window_width"), 540);  // a refused value changes nothing
  for (const char* kv : {"window_width=64", "window_height=8192", "master_volume=0"})
    EXPECT_TRUE(engine::Settings::override(kv, err)) << kv << ": " << err;

  // The same from the user's file, which names itself too.
  const fs::path user = fs::temp_directory_path() / ("velmora-settings-" + std::to_string(::getpid()) + ".json");
  std::ofstream(user) << R"({"window_height": 1e308})";
  EXPECT_FALSE(engine::Settings::load(VELMORA_DATA_DIR, user.string(), err));
  EXPECT_NE(err.find(user.string() + ": setting \"window_height\": 1e+308 is outside its range 64 to 8192"),
            std::string::npos)
      << err;
  fs::remove(user);
}

TEST(Settings, AUserFileThatIsNotAFileIsRefusedNotRead) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-settings-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // mkfifo fails if the name already exists, so the directory must be removed at the end for the
  // test to run twice in one process.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.json");
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "fifo.json").string(), "is a FIFO, not a file"},       // would wait for a writer for ever
      {"/dev/zero", "is a device, not a file"},                      // would fill the memory
      {(dir / "folder.json").string(), "is a directory, not a file"},
  };
  for (const auto& [path, why] : cases) {
    std::string err;
    EXPECT_FALSE(engine::Settings::load(VELMORA_DATA_DIR, path, err)) << path;
    // The whole message is compared: the path as it was passed in, then the reason, and nothing
    // else.
    EXPECT_EQ(err, path + ": " + why);
  }
  std::string err;
  // A user file that does not exist is no error, unlike one of the wrong kind, so the load
  // succeeds without it.
  EXPECT_TRUE(engine::Settings::load(VELMORA_DATA_DIR, (dir / "absent.json").string(), err)) << err;
  fs::remove_all(dir);
}

}  // namespace
