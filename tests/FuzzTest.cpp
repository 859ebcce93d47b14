// Seeded random damage to what the program reads: the script reader and the data loader take
// every input to an answer, a clear refusal or a success, never a crash, a throw or a hang.
// Each runs for a bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/ReplayFile.h"
#include "app/Simulator.h"
#include "engine/Registry.h"
#include "support/Simulate.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kBudget = std::chrono::seconds(3);

// Pieces that damage likes to put in: numbers at and past every edge, words, breaks.
const std::vector<std::string> kTokens = {
    "1e309", "-1e309", "1e39", "1e-45", "nan", "-nan", "inf", "0x7fffffff", "99999999999999999999", "-0",
    "1e308", "4294967296", "-2147483649", "+", "#", "at", "\"", "{", "}", "[", "]", ",", ":", "null", "true",
    std::string(3000, '9'), std::string(2000, 'x'), "\n", "\t", std::string(1, '\0'), "\xff\xfe",
};

std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> what(0, 5);
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t at = s.empty() ? 0 : rng() % s.size();
    const std::string& tok = kTokens[rng() % kTokens.size()];
    switch (what(rng)) {
      case 0: s.insert(at, tok); break;                                  // insert a token
      case 1: if (!s.empty()) s[at] = static_cast<char>(rng()); break;  // flip a byte
      case 2: s.erase(at, rng() % 16); break;                            // cut a little
      case 3: s.resize(at); break;                                       // truncate
      case 4: {                                                          // replace a number
        const size_t d = s.find_first_of("0123456789", at);
        if (d != std::string::npos) s.replace(d, s.find_first_not_of("0123456789.", d) - d, tok);
        break;
      }
      default: s.insert(at, s.substr(rng() % (s.size() + 1), 40)); break;  // repeat a stretch
    }
  }
  return s;
}

std::string seedScripts() {
  std::string all;
  for (const auto& e : fs::directory_iterator(fs::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks"))
    all += testing_support::readFile(e.path());
  return all;
}

TEST(Fuzz, TheScriptReaderAnswersEveryScript) {
  const std::string seed = seedScripts();
  ASSERT_FALSE(seed.empty());
  std::mt19937 rng(15);
  const auto end = std::chrono::steady_clock::now() + kBudget;
  int runs = 0, refused = 0;
  while (std::chrono::steady_clock::now() < end) {
    // A stretch of the real scripts, damaged.
    const size_t from = rng() % seed.size();
    const std::string script = mutate(seed.substr(from, 1 + rng() % 600), rng);
    std::istringstream in(script);
    std::vector<app::ScriptCommand> cmds;
    std::string err;
    bool ok = false;
    try {
      ok = app::parseScript(in, cmds, err);
    } catch (const std::exception& e) {
      FAIL() << "threw " << e.what() << " on:\n" << script.substr(0, 400);
    }
    if (!ok) {
      ++refused;
      ASSERT_EQ(err.rfind("line ", 0), 0u) << err;
      ASSERT_LT(err.size(), 300u) << "a refusal quotes the line whole: " << err.substr(0, 300);
    }
    ++runs;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(runs, refused);  // damage does not always break a script
}

fs::path fixture(const std::string& game, const std::string& pieces, const std::string& clips) {
  static int n = 0;
  const fs::path d = testing_support::tempPath("fuzz-data-" + std::to_string(++n));
  fs::create_directories(d / "levels");
  fs::create_directories(d / "clips");
  fs::create_directories(d / "track");
  std::ofstream(d / "levels" / "start.json") << R"({"objects": []})";
  std::ofstream(d / "levels" / "game.json") << game;
  std::ofstream(d / "track" / "t.json") << pieces;
  std::ofstream(d / "clips" / "player.json") << clips;
  fs::copy_file(fs::path(VELMORA_DATA_DIR) / "settings.json", d / "settings.json");
  return d;
}

TEST(Fuzz, TheDataLoaderAnswersEveryDamagedFile) {
  // Small files of each kind the loader reads: a level with widgets and a track, pieces, clips.
  const std::string game = R"({"objects": [
    {"name": "Road", "generate": {"kind": "trackPieces", "files": ["track/t.json"], "outOfScreen": [0, 0, -15000]}},
    {"name": "Label", "position": [0, 20, 0], "scale": 1, "color": [1, 0.5, 0.5, 1], "collider": {"size": [1, 2, 3]},
     "components": [{"type": "UILabel", "text": "x", "fontSize": 20, "width": 100, "height": 40, "depth": 3}]},
    {"name": "Fade", "components": [{"type": "TweenAlpha", "from": 0, "to": 1, "duration": 0.5, "delay": 0}]}]})";
  const std::string pieces = R"({"rowLength": 20, "pieces": [
    {"name": "Blank", "length": 600},
    {"name": "P1", "rows": ["...", "...", "..o", "..o", "...", "...", "...", "...", "...", "...", "...", "...",
                            "J..", "J..", "...", "...", "...", "...", "...", "...", "...", "...", "...", "..."]}]})";
  const std::string clips = R"({"player": {"jump": {"length": 1.2, "y": [[0, 0], [0.6, 20], [1.2, 0]]},
    "roll": {"length": 0.9}, "punch": {"length": 0.5}, "idle": {"length": 1, "loop": true}}})";
  {
    const fs::path d = fixture(game, pieces, clips);
    std::ostringstream out, err;
    ASSERT_EQ(app::dataCheck(d.string(), out, err), 0) << err.str();  // the undamaged fixture loads
    fs::remove_all(d);
  }
  std::mt19937 rng(15);
  const auto end = std::chrono::steady_clock::now() + kBudget;
  int runs = 0, refused = 0;
  while (std::chrono::steady_clock::now() < end) {
    const int which = static_cast<int>(rng() % 3);
    const fs::path d = fixture(which == 0 ? mutate(game, rng) : game, which == 1 ? mutate(pieces, rng) : pieces,
                               which == 2 ? mutate(clips, rng) : clips);
    std::ostringstream out, err;
    int rc = -1;
    try {
      rc = app::dataCheck(d.string(), out, err);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "threw " << e.what() << " on damaged " << (which == 0 ? "level" : which == 1 ? "pieces" : "clips")
                    << " in " << d;
      break;  // kept for a look
    }
    ASSERT_TRUE(rc == 0 || rc == 1);
    if (rc == 1) {
      ++refused;
      ASSERT_NE(err.str().find(": "), std::string::npos) << err.str();  // "file: entry: reason"
    }
    fs::remove_all(d);
    ++runs;
  }
  engine::Registry::resetAll();
  EXPECT_GT(refused, 0);
  EXPECT_GT(runs, 10);
}

}  // namespace

namespace {

// A replay's pieces get their checksums made right again after damage, so that the damage
// reaches the readers of what is inside them rather than stopping at the checksum.
std::string resealed(std::string b) {
  size_t at = 10;
  while (at + 9 <= b.size()) {
    const uint32_t len = static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1]) | (static_cast<uint8_t>(b[at + 2]) << 8) |
                                               (static_cast<uint8_t>(b[at + 3]) << 16)) |
                         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 4])) << 24);
    if (len > b.size() - at - 9) break;
    const uint32_t crc = app::replay::crc32(reinterpret_cast<const uint8_t*>(b.data() + at), 5 + len);
    for (int i = 0; i < 4; ++i) b[at + 5 + len + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
    at += 9 + len;
  }
  return b;
}

}  // namespace

TEST(Fuzz, TheReplayReaderAnswersEveryDamagedReplay) {
  using namespace testing_support;
  const fs::path script = writeTemp("fuzz-replay.txt",
                                    "at 3 click TutOnButton\nat 5 click PlayButton\nat 300 swipe left\n"
                                    "at 320 touch 270 480 began\nat 321 touch 270 380 moved\nat 322 touch 270 380 ended\n"
                                    "at 340 press Jump\nat 400 tilt 0.25 0 0\nat 500 swipe right\nat 700 press Down\n");
  const fs::path file = tempPath("fuzz-replay.vrp");
  int st = 0;
  runVelmora("--headless --memory-profile --level 1 --frames 1500 --script " + script.string() + " --save-replay " +
                 file.string(),
             &st);
  ASSERT_EQ(st, 0);
  const std::string good = readFile(file);
  fs::remove(script);
  fs::remove(file);
  app::replay::Replay r;
  ASSERT_TRUE(app::replay::read(reinterpret_cast<const uint8_t*>(good.data()), good.size(), r).ok);

  std::mt19937 rng(24);
  const auto end = std::chrono::steady_clock::now() + kBudget;
  int runs = 0, refused = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::string bytes = mutate(good, rng);
    // Bytes that make numbers long or large, where a text mutation would not.
    for (int k = static_cast<int>(rng() % 3); k > 0 && !bytes.empty(); --k)
      bytes[rng() % bytes.size()] = static_cast<char>(rng() % 2 ? 0xff : 0x80);
    if (rng() % 4 != 0) bytes = resealed(bytes);
    app::replay::Replay out;
    app::replay::ReadResult res;
    try {
      res = app::replay::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    } catch (const std::exception& e) {
      FAIL() << "threw " << e.what();
    }
    ASSERT_LE(res.bytesRead, bytes.size());
    if (res.ok) {
      // What was read stays within the limits and writes back to a replay that reads the same.
      const std::string again = app::replay::encode(out);
      app::replay::Replay back;
      ASSERT_TRUE(app::replay::read(reinterpret_cast<const uint8_t*>(again.data()), again.size(), back).ok);
      ASSERT_EQ(back.inputs.size(), out.inputs.size());
      for (const auto& c : out.inputs) ASSERT_LE(c.frame, static_cast<long>(app::replay::Limits{}.maxFrames));
    } else {
      ++refused;
      ASSERT_FALSE(res.reason.empty());
    }
    ++runs;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(runs, refused);
}
