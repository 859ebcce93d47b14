// The track pieces: the lane-grid parser, the check that a piece can be run through, and the
// game's own piece files and track settings.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/Animation.h"
#include "engine/Collider.h"
#include "engine/Level.h"
#include "support/GameFixture.h"
#include "track/GameScript.h"
#include "track/PathObject.h"
#include "track/TrackPieces.h"

namespace velmora::track {
namespace {

using Json = nlohmann::json;

// Small hand-written pieces and the game's own files go through the same two steps: parsePieces
// turns letter rows into items along the road, and validatePiece looks for a way through them
// under rules taken from the character's clips. The helpers up to rules() feed the tests of parser
// and check, gameData() loads the real level once for the tests of its lists, and the last test
// boots the game to see the pieces built. Data files may contain comments, and a missing file ends
// in a parse exception, as its text is empty.
Json readData(const std::string& file) {
  std::ifstream in(std::string(VELMORA_DATA_DIR) + "/" + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return Json::parse(ss.str(), nullptr, true, /*ignore_comments=*/true);
}

// A one-piece file: rows far end first, padded with the clear stretch at the near end and with
// room to land at the far end.
Piece one(std::vector<std::string> rows, Json extra = Json::object()) {
  // Rows run from the far end to the near end, so these eight go to the start of the piece, z 0 to
  // 160, and the last row of a sample begins at z 160.
  for (int i = 0; i < 8; ++i) rows.push_back("...");
  rows.insert(rows.begin(), 12, "...");
  Json p = {{"name", "Tiny"}, {"rows", rows}};
  // Extra keys such as bike or tutorial are merged in here, and would also replace a name or rows
  // given above.
  p.update(extra);
  std::vector<std::string> problems;
  auto pieces = parsePieces(Json{{"rowLength", 20}, {"pieces", {p}}}, problems);
  // front() is evaluated only when the check fails, so it is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  return pieces.empty() ? Piece{} : pieces.front();
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += e + "\n";
  return s;
}

// The rules from the character's own clips, as the game checks its pieces.
const Rules& rules() {
  // Built on first use and then shared. The clips must be in the library before fromClips(), which
  // takes no arguments and works from what is loaded.
  static const Rules r = [] {
    engine::ClipLibrary::clear();
    engine::LoadErrors errors;
    engine::Level::loadClipFile(VELMORA_DATA_DIR, "clips/player.json", errors);
    EXPECT_TRUE(errors.empty()) << errors.joined();
    return Rules::fromClips();
  }();
  return r;
}

TEST(TrackDataTest, TheParserTurnsRowsIntoObjectsAlongTheRoad) {
  Piece p = one({"..o", "B..", "B..", "B..", ".O."});
  // Five rows of the sample plus 8 and 12 of padding make 25, each 20 long.
  EXPECT_DOUBLE_EQ(p.length, 25 * 20);
  ASSERT_EQ(p.items.size(), 3u);
  // Near end first: the overhang at row 9 from the top (z 160..180), the bus over three rows.
  EXPECT_EQ(p.items[0].kind, Kind::OverHang);
  // Lanes count from the left of a row: 0, 1, 2.
  EXPECT_EQ(p.items[0].lane, 1);
  EXPECT_DOUBLE_EQ((p.items[0].z0 + p.items[0].z1) / 2, 170);
  EXPECT_EQ(p.items[1].kind, Kind::Bus);
  EXPECT_EQ(p.items[1].lane, 0);
  // Three B rows, one behind the other, become a single bus from 180 to 240, not three short ones.
  EXPECT_DOUBLE_EQ(p.items[1].z0, 180);
  EXPECT_DOUBLE_EQ(p.items[1].z1, 240);
  EXPECT_EQ(p.items[2].kind, Kind::Coin);
  EXPECT_EQ(p.items[2].lane, 2);
}

// Each piece has one fault, and the message must begin with the piece's name so that it can be
// found in a large file.
TEST(TrackDataTest, BadRowsAreReportedWithThePieceName) {
  struct Case {
    Json piece;
    std::string reason;
  };
  const Case cases[] = {
      {{{"name", "Wide"}, {"rows", {"....", "..."}}}, "Wide: row 1"},
      {{{"name", "Odd"}, {"rows", {".x."}}}, "Odd: row 1: unknown letter 'x'"},
      {{{"name", "Empty"}}, "Empty: needs rows or a positive length"},
      {{{"name", "Mismatch"}, {"rows", {"..."}}, {"length", 50}}, "Mismatch: length 50 does not match"},
      {{{"name", "Typo"}, {"length", 100}, {"forceadd", true}}, "Typo: unknown key \"forceadd\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    parsePieces(Json{{"pieces", {c.piece}}}, problems);
    ASSERT_FALSE(problems.empty()) << c.reason;
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with".
    EXPECT_EQ(problems.front().rfind(c.reason, 0), 0u) << problems.front();
  }
}

TEST(TrackDataTest, TheCheckFindsAWayThroughOrSaysWhyNot) {
  struct Case {
    const char* what;
    // Far end first, so the character meets the last row first: "RRR" above "OOO" is a roll and
    // then a jump. That order works with two clear rows between, 40 units, while a jump with a
    // single clear row before the roll does not.
    std::vector<std::string> rows;
    Json extra;
    std::string problem;  // "" = the piece is fine
  };
  const Case cases[] = {
      {"open road", {"...", "..."}, Json::object(), ""},
      {"a lane left open", {"PP.", "PP.", "PP."}, Json::object(), ""},
      {"road blocks across the road are jumped", {"RRR"}, Json::object(), ""},
      {"an overhang across the road is rolled under", {"OOO"}, Json::object(), ""},
      {"goons across the road are punched", {"EEE"}, Json::object(), ""},
      {"a roll straight into a jump", {"RRR", "...", "...", "OOO"}, Json::object(), ""},
      {"tall gates across the road", {"ggg"}, Json::object(), "no way through from the left, centre, right lanes"},
      {"parked trucks across the road", {"PPP", "PPP"}, Json::object(), "no way through from the left, centre, right lanes"},
      {"no roll in the middle of a jump", {"OOO", "...", "RRR"}, Json::object(), "no way through"},
      {"a wall with a gap too short to reach", {".PP", "P.P", "PP."}, Json::object(), "no way through"},
      {"trucks across the road on the bike", {"JJJ", "JJJ"}, {{"bike", true}}, "no way through from the left, centre, right lanes at 8.4"},
      {"goons are no trouble on the bike", {"EEE"}, {{"bike", true}}, ""},
      {"a coin where a helicopter drops its goons", {"H.o"}, Json::object(), "coin in the right lane"},
      {"the pick-up point where a helicopter drops its goons", {".H*"}, Json::object(), "the power-up point lies inside"},
      {"a bus that drives off the piece", {"..B", "..B", "..B", "...", "...", "..."}, Json::object(), "drives on past the piece's end"},
  };
  for (const Case& c : cases) {
    // The padding from one() keeps the clear start and the landing room out of the question, so a
    // problem comes from the rows of the case itself.
    const auto problems = validatePiece(one(c.rows, c.extra), rules());
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << c.what << ":\n" << joined(problems);
    } else {
      ASSERT_FALSE(problems.empty()) << c.what;
      // All problems are searched, since a piece may have more than the one named here.
      EXPECT_NE(joined(problems).find(c.problem), std::string::npos) << c.what << ":\n" << joined(problems);
    }
  }
}

// These pieces skip one(), because its padding would itself clear the start. With one row below
// it, the bin stands at z 20 to 40.
TEST(TrackDataTest, TheCheckKeepsTheStartClearAndBikePiecesShort) {
  std::vector<std::string> problems;
  auto pieces = parsePieces(Json{{"rowLength", 20},
                                 {"pieces",
                                  {{{"name", "EarlyBin"}, {"rows", {"...", "...", "...", "...", "T..", "..."}}},
                                   {{"name", "LongBike"}, {"length", 600}, {"bike", true}}}}},
                            problems);
  // The checks below index both pieces, so the test must stop here if one was dropped.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NE(joined(validatePiece(pieces[0], rules())).find("kept clear"), std::string::npos);
  EXPECT_NE(joined(validatePiece(pieces[1], rules())).find("a bike piece is at most 500 long"), std::string::npos);
}

TEST(TrackDataTest, TheTutorialPieceIsRunWithTheMovesItsStopsAskFor) {
  // Each stop's move is the only move; the obstacles after a stop need exactly that move.
  const std::vector<std::string> good = {
      "...", ".E.", "...", "...", "555", "...", "...", "...", "...", "OOO", "...", "...", "444", "...", "...",
      "...", "...", "...", "...", "...", "...", "...", ".J.", ".J.", "333", "...", "...", "...", "..P", "..P",
      "...", "222", "...", "...", "...", "PP.", "PP.", "...", "...", "111"};
  // Compared as text and not by empty(), so that a failure prints the problems found.
  EXPECT_EQ(joined(validatePiece(one(good, {{"tutorial", true}}), rules())), "");

  // A jump stop in front of a tall gate: the jump does not clear it.
  std::vector<std::string> bad = good;
  // Rows 22 and 23 hold the truck just beyond the jump stop in row 24. A single gate takes its
  // place, and the stop stays as it was.
  bad[22] = ".g.";
  bad[23] = "...";
  EXPECT_NE(joined(validatePiece(one(bad, {{"tutorial", true}}), rules())).find("no way through from the centre lane"),
            std::string::npos);

  std::vector<std::string> missing = good;
  // Row 4 is the punch stop. The goon in row 1 remains, but the complaint must be about the
  // missing stop.
  missing[4] = "...";
  EXPECT_NE(joined(validatePiece(one(missing, {{"tutorial", true}}), rules())).find("TutorialColliderPunch must appear exactly once"),
            std::string::npos);
}

// ---- the game's own data ------------------------------------------------------------------

struct GameData {
  // Keyed by piece name, which is how the track lists refer to pieces.
  std::map<std::string, Piece> pieces;
  // Faults from parsing and from the check are gathered together, so one test can report them all.
  std::vector<std::string> problems;
  Json track;  // the GameScript settings
};

const GameData& gameData() {
  // Reading and checking all the files is done once, and the later tests share the result.
  static const GameData d = [] {
    GameData g;
    Json level = readData("levels/track.json");
    for (const Json& o : level["objects"])
      if (o["name"] == "Track") {
        // Relies on the layout of the level file: the settings are the first component of Track,
        // and the piece files are listed under its first child. The objects are read through const
        // references, so a key that is absent is not created on access and must exist.
        g.track = o["components"][0];
        for (const Json& f : o["children"][0]["generate"]["files"]) {
          for (Piece& p : parsePieces(readData(f.get<std::string>()), g.problems)) {
            for (const std::string& why : validatePiece(p, rules())) g.problems.push_back(p.name + ": " + why);
            // The name is still intact as the key, since std::move only casts and the content
            // moves when the assignment runs, after the lookup.
            g.pieces[p.name] = std::move(p);
          }
        }
      }
    return g;
  }();
  return d;
}

TEST(TrackDataTest, EveryPieceOfTheGameCanBeRunThrough) {
  const GameData& d = gameData();
  EXPECT_TRUE(d.problems.empty()) << joined(d.problems);
  // The 72 numbered pieces, at least 6 decorations, at least 6 blank ones and the tutorial, 85 in
  // all.
  EXPECT_GE(d.pieces.size(), 72u + 6u + 6u + 1u);
}

TEST(TrackDataTest, TheTrackListsFollowThePieceNumbering) {
  const GameData& d = gameData();
  const Json& t = d.track;
  // Gives null for a name without a piece, so a list naming one that does not exist can be told
  // from a wrong piece.
  auto piece = [&](const Json& name) -> const Piece* {
    auto it = d.pieces.find(name.get<std::string>());
    return it == d.pieces.end() ? nullptr : &it->second;
  };
  // The loop below goes over exactly these 72 numbers.
  ASSERT_EQ(t["listOfAllTemplates"].size(), 72u);
  int gates = 0, design = 0, forced = 0, points = 0;
  for (int n = 0; n < 72; ++n) {
    const Piece* p = piece(t["listOfAllTemplates"][n]);
    ASSERT_TRUE(p) << "piece number " << n;
    // The number alone decides: positions 50 to 59 must be bike pieces and no others, so inserting
    // a piece in the middle of the list breaks this.
    EXPECT_EQ(p->bike, n >= 50 && n <= 59) << p->name;
    EXPECT_FALSE(p->tutorial || p->decoration) << p->name;
    // The comparison adds 1 or 0, as the flags below do.
    gates += p->name.find("road_gate") != std::string::npos;
    design += p->requiresDesign;
    forced += p->forceAdd;
    points += p->hasPowerUpPoint;
    // A decoration is laid over a piece of its own length.
    if (p->requiresDesign) {
      for (const Json& dn : t["listOfDesignTemplates"]) EXPECT_DOUBLE_EQ(piece(dn)->length, p->length) << p->name;
    }
  }
  EXPECT_GT(gates, 2);
  // Without a piece that requires a decoration, the length comparison in the loop would never have
  // run.
  EXPECT_GT(design, 0);
  EXPECT_GT(forced, 0);
  EXPECT_GT(points, 20);
  EXPECT_GE(t["listOfDesignTemplates"].size(), 6u);
  for (const Json& dn : t["listOfDesignTemplates"]) EXPECT_TRUE(piece(dn) && piece(dn)->decoration);
  // Enough blank pieces for a rebuild and the ends of the power-ups with the road full of them.
  EXPECT_GE(t["blankPaths"].size(), 6u);
  // Blank means without obstacles, coins or other items, and without a place for a power-up.
  for (const Json& bn : t["blankPaths"]) EXPECT_TRUE(piece(bn) && piece(bn)->items.empty() && !piece(bn)->hasPowerUpPoint);
  const Piece* tut = piece(t["tutorialPath"]);
  ASSERT_TRUE(tut);
  EXPECT_EQ(tut->name, "Design_Tutorial");
  EXPECT_TRUE(tut->tutorial);
}

// A tier is a list of piece numbers that point into listOfAllTemplates, so reordering that list
// also changes the tiers.
TEST(TrackDataTest, EachDifficultyTierIsDenserThanTheOneBefore) {
  const GameData& d = gameData();
  const Json& tiers = d.track["templateMatrix"];
  ASSERT_EQ(tiers.size(), 5u);
  // Below any real density, so the first tier passes even with no obstacles at all.
  double last = -1;
  for (size_t t = 0; t < 5; ++t) {
    double obstacles = 0, length = 0;
    for (const Json& n : tiers[t]) {
      // at() throws for an unknown name, so a wrong entry fails the test instead of counting as an
      // empty piece.
      const Piece& p = d.pieces.at(d.track["listOfAllTemplates"][n.get<int>()].get<std::string>());
      // Items that only trigger something are left out, except helicopters, which count because
      // they drop goons. A piece listed twice in a tier counts twice, in obstacles and in length.
      for (const Item& it : p.items) obstacles += info(it.kind).pass != Pass::Trigger || it.kind == Kind::Helicopter;
      length += p.length;
    }
    // Tiers differ in total length, so density is compared and not the count: 12 obstacles on 3000
    // units give 4.
    const double perThousand = 1000 * obstacles / length;
    EXPECT_GT(perThousand, last) << "tier " << t;
    last = perThousand;
  }
}

// ---- the pieces in the game -----------------------------------------------------------------

class TrackLevelTest : public testing_support::GameFixture {};

TEST_F(TrackLevelTest, TheGameBootsWithTheRoadLaidAndThePiecesBuilt) {
  boot(1, 3);
  ASSERT_TRUE(GameScript::gameScript);
  // Only two pieces lie there right after the boot; the first step adds the other two, so the
  // order of these checks and step() matters.
  ASSERT_EQ(GameScript::pathObject.size(), 2u);
  step();
  ASSERT_EQ(GameScript::pathObject.size(), 4u);
  // The tutorial is on for a new profile: it follows the two blank pieces, then a blank piece.
  EXPECT_EQ(GameScript::pathObject[2]->gameObject().name(), "Design_Tutorial");
  EXPECT_EQ(GameScript::pathObject[3]->gameObject().name().rfind("Blank", 0), 0u);
  // A piece's objects carry the names the collision reactions look for.
  engine::GameObject* tut = eng->scene().find("Design_Tutorial");
  ASSERT_TRUE(tut);
  for (const char* n : {"TutorialColliderRight", "TutorialColliderLeft", "TutorialColliderJump", "TutorialColliderRoll",
                        "TutorialColliderPunch", "truckJump", "OverHang", "AttackingEnemy", "m_NextPoint"})
    EXPECT_TRUE(tut->findChild(n)) << n;
  // It must report the touch without blocking the character.
  EXPECT_TRUE(tut->findChild("TutorialColliderRight")->collider()->isTrigger);
  // A decoration has no end of its own, so it is never counted as passed.
  ASSERT_TRUE(eng->scene().find("Design01"));
  EXPECT_FALSE(eng->scene().find("Design01")->findChild("m_NextPoint"));
  // Free pieces wait hidden far behind the start.
  engine::GameObject* free = eng->scene().find("Piece49");
  // The search by name must find the piece although it is inactive.
  ASSERT_TRUE(free);
  EXPECT_FALSE(free->activeSelf());
  EXPECT_DOUBLE_EQ(free->position().z, -15000);
}

}  // namespace
}  // namespace velmora::track
