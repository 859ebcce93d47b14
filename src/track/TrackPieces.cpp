/*
 * Turns the lettered rows of a piece file into level objects and checks that each piece can be
 * run. parsePieces maps letters through the kKinds table to items with z ranges; validatePiece
 * turns those into solid boxes, tests the layout and then searches frame by frame for a way
 * through; pieceObject writes a piece as the JSON that the loader builds. They share nothing that
 * changes, only the constant table and the Piece and Rules passed along. Rules::fromClips has to
 * run after the player's clips are loaded, because without them it falls back on a built-in jump
 * curve.
 */
#include "track/TrackPieces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Animation.h"
#include "engine/DataLimits.h"

namespace velmora::track {

using engine::Vec3;
using Json = nlohmann::json;

namespace {

// Drive rates are shares of the character's forward speed: at 6 units a frame a rate of one third
// moves a vehicle 2 units a frame, away from the character.
constexpr double kThird = 1.0 / 3.0;

// Sizes follow the renderer's models; colliders match what is drawn, except that the roll-under
// kinds reach down into the running character's height (the gap beneath is for the roll).
const KindInfo kKinds[] = {
    // letter kind               name                 model           size {x, y, z}   collider y  stretch pass         drive                 dist rate    whole  objY
    {'J', Kind::TruckJump,     "truckJump",         "truck_jump",   {12, 8, 40},     0, 8,     true,  Pass::Avoid,   Drive::WhenClose,  375, 0.2,    false, 0},
    {'S', Kind::TruckSlide,    "truckSlide",        "truck_slide",  {14, 18, 16},    2, 18,    true,  Pass::Roll,    Drive::WhenClose,  375, 0.2,    false, 0},
    {'O', Kind::OverHang,      "OverHang",          "overhang",     {14, 18, 4},     2, 18,    false, Pass::Roll,    Drive::None,       0,   0,      false, 0},
    {'B', Kind::Bus,           "bus",               "bus",          {13, 20, 60},    0, 20,    true,  Pass::Avoid,   Drive::WhileAhead, 600, kThird, false, 0},
    {'P', Kind::ParkedTruck,   "ParkedTruck",       "parked_truck", {13, 18, 45},    0, 18,    true,  Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'C', Kind::Car,           "car",               "car",          {10, 7, 20},     0, 7,     false, Pass::Avoid,   Drive::WhileAhead, 600, 2 * kThird, false, 0},
    {'N', Kind::NewsVan,       "NewsVan",           "news_van",     {11, 12, 24},    0, 12,    false, Pass::Avoid,   Drive::WhileAhead, 600, 2 * kThird, false, 0},
    {'A', Kind::Auto,          "auto",              "auto",         {9, 9, 14},      0, 9,     false, Pass::Avoid,   Drive::WhenClose,  225, kThird, false, 0},
    {'R', Kind::RoadBlock,     "RoadBlock",         "road_block",   {14, 6, 3},      0, 6,     false, Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'G', Kind::GateBoom,      "gate_03_2",         "gate",         {14, 12, 2},     0, 12,    false, Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'g', Kind::GateTall,      "gate_02_collider",  "gate",         {14, 26, 2},     0, 26,    false, Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'K', Kind::ShopingKart,   "ShopingKart",       "cart",         {10, 8, 14},     0, 8,     false, Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'T', Kind::GarbageBin,    "GarbageBin",        "bin",          {5, 7, 5},       0, 7,     false, Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'M', Kind::ManHole,       "ManHole",           "manhole",      {10, 0.3, 10},   0, 1,     false, Pass::Avoid,   Drive::None,       0,   0,      false, 0},
    {'E', Kind::Goon,          "AttackingEnemy",    "goon",         {5, 10.5, 3},    0, 10.5,  false, Pass::Punch,   Drive::None,       0,   0,      false, 0},
    {'H', Kind::Helicopter,    "Helicopter",        "helicopter",   {14, 10, 30},    0, 0,     false, Pass::Trigger, Drive::None,       0,   0,      false, 60},
    {'o', Kind::Coin,          "Coin",              "coin",         {3, 3, 0.5},     2, 6,     false, Pass::Trigger, Drive::None,       0,   0,      false, 4},
    {'*', Kind::PowerUpPoint,  "m_PowerUpPoint",    "",             {6, 6, 6},       0, 6,     false, Pass::Trigger, Drive::None,       0,   0,      false, 0},
    {'1', Kind::TutorialRight, "TutorialColliderRight", "",         {45, 30, 4},     0, 30,    false, Pass::Trigger, Drive::None,       0,   0,      true,  0},
    {'2', Kind::TutorialLeft,  "TutorialColliderLeft",  "",         {45, 30, 4},     0, 30,    false, Pass::Trigger, Drive::None,       0,   0,      true,  0},
    {'3', Kind::TutorialJump,  "TutorialColliderJump",  "",         {45, 30, 4},     0, 30,    false, Pass::Trigger, Drive::None,       0,   0,      true,  0},
    {'4', Kind::TutorialRoll,  "TutorialColliderRoll",  "",         {45, 30, 4},     0, 30,    false, Pass::Trigger, Drive::None,       0,   0,      true,  0},
    {'5', Kind::TutorialPunch, "TutorialColliderPunch", "",         {45, 30, 4},     0, 30,    false, Pass::Trigger, Drive::None,       0,   0,      true,  0},
};

// The index is the lane number used throughout: the column in a row string, Item::lane,
// Rules::laneX and the bit in the search's lane masks.
const char* kLaneNames[3] = {"left", "centre", "right"};

// Helicopter goons drop into two of the three lanes, chosen at random: the check puts one in
// every lane, as big as a ground goon.
constexpr double kCopterGoonHalf = 2.5;

// Six significant digits without trailing zeros, so 40.0 appears in a message as "40" and one
// third as "0.333333".
std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

// Letters are case-sensitive ('G' and 'g', 'O' and 'o' are different kinds). Null means that the
// letter is not in the table; parsePieces tests every letter this way before it dereferences a
// result.
const KindInfo* kindForLetter(char c) {
  for (const KindInfo& k : kKinds)
    if (k.letter == c) return &k;
  return nullptr;
}

// A reference cannot be null, so a kind without a table row gets the first row. Every Kind
// therefore needs its own row, or it is treated as a truckJump.
const KindInfo& info(Kind k) {
  for (const KindInfo& i : kKinds)
    if (i.kind == k) return i;
  return kKinds[0];
}

// The step number indexes the move table in search and the counters in validatePiece, which also
// goes back from step to kind by adding it to Kind::TutorialRight. The five enumerators must stay
// consecutive and in this order.
int tutorialStep(Kind k) {
  switch (k) {
    case Kind::TutorialRight: return 0;
    case Kind::TutorialLeft: return 1;
    case Kind::TutorialJump: return 2;
    case Kind::TutorialRoll: return 3;
    case Kind::TutorialPunch: return 4;
    default: return -1;
  }
}

// ---- rules ---------------------------------------------------------------------------------

Rules Rules::fromClips() {
  // Converts clip times to whole frames at 60 a second. A missing roll or punch clip leaves the
  // default frame count of Rules; a missing jump clip selects the parabola below.
  Rules r;
  // Level 0 and level 4: 3 x speed factor forward, 2 x speed factor sideways.
  r.motions = {Motion{"4.5 units a frame", 4.5, 3.0}, Motion{"6 units a frame", 6.0, 4.0}};
  // The same 3 to 2 ratio of forward to sideways speed as on foot, with a factor of 2.8.
  // validatePiece uses this motion in place of the list above for bike pieces.
  r.bikeMotion = Motion{"8.4 units a frame on the bike", 8.4, 5.6};
  constexpr double kJumpSpeed = 1.5, kRollSpeed = 1.5, kStep = 1.0 / 60.0;
  const engine::Clip* jump = engine::ClipLibrary::find("player", "jump");
  const engine::Clip* rotate = engine::ClipLibrary::find("player", "jump_rotate");
  if (!rotate) rotate = jump;
  if (jump) {
    double len = std::max(jump->length, rotate->length);
    // One frame plays 1.5 / 60 = 0.025 s of a jump clip, so 1.2 s takes 48 frames. The small
    // subtraction keeps a rounding error in the division from adding a 49th. The longer of the two
    // clips sets the count.
    int frames = static_cast<int>(std::ceil(len / (kJumpSpeed * kStep) - 1e-9));
    for (int f = 1; f <= frames; ++f) {
      float t = static_cast<float>(f * kJumpSpeed * kStep);
      // Past its end a clip no longer lifts the character.
      double a = t <= jump->length ? jump->sampleY(t) : 0.0;
      double b = t <= rotate->length ? rotate->sampleY(t) : 0.0;
      // Either jump clip may be the one that plays, so the lower curve is kept for the feet and
      // the higher one for the head. A path that clears both limits holds for both clips. Both
      // lists must keep the same length, as one phase number indexes them.
      r.jumpLow.push_back(std::max(0.0, std::min(a, b)));
      r.jumpHigh.push_back(std::max(a, b));
    }
  } else {
    // 1.2 s of clip, 48 frames in the air, peak 20.
    for (int f = 1; f <= 48; ++f) {
      double u = f / 48.0;
      // Halfway, at frame 24, u is 0.5 and y is 80 * 0.25 = 20; at frame 48 y is back to 0.
      double y = 80.0 * u * (1 - u);
      r.jumpLow.push_back(y);
      r.jumpHigh.push_back(y);
    }
  }
  // Rolls play at 1.5 times clip speed and punches at normal speed: half a second is 20 frames of
  // roll but 30 of punch. At least one frame is kept, so that each move has a phase in the search.
  if (const engine::Clip* roll = engine::ClipLibrary::find("player", "roll"))
    r.rollFrames = std::max(1, static_cast<int>(std::ceil(roll->length / (kRollSpeed * kStep) - 1e-9)));
  if (const engine::Clip* punch = engine::ClipLibrary::find("player", "punch"))
    r.punchFrames = std::max(1, static_cast<int>(std::ceil(punch->length / kStep - 1e-9)));
  return r;
}

// ---- parsing -------------------------------------------------------------------------------

std::vector<Piece> parsePieces(const Json& j, std::vector<std::string>& problems) {
  // Each problem reads "name: reason", and the generator splits it at the first ": ". A wrong
  // optional field is reported but keeps its default and the piece is still returned; a piece
  // without a usable name, length or rows is left out.
  std::vector<Piece> out;
  if (!j.is_object() || !j.contains("pieces") || !j["pieces"].is_array()) {
    problems.push_back("(file): expected {\"rowLength\": n, \"pieces\": [...]}");
    return out;
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.key() != "pieces" && it.key() != "rowLength" && it.key() != "comment")
      problems.push_back("(file): unknown key \"" + it.key() + "\"");
  // Used when the file gives no rowLength.
  double rowLength = 20;
  if (j.contains("rowLength")) {
    if (!j["rowLength"].is_number() || !engine::limits::kRowLength.contains(j["rowLength"].get<double>())) {
      // Every piece's length follows from it: none is checked with a value out of range.
      problems.push_back("(file): rowLength: must be a number " + engine::limits::kRowLength.text());
      return out;
    }
    rowLength = j["rowLength"].get<double>();
  }
  // Has to list each key read below, otherwise a valid key is reported as unknown. "comment" is
  // accepted and not read.
  static const char* kKeys[] = {"name", "rows", "length", "requiresDesign", "forceAdd", "bike", "tutorial",
                                "decoration", "model", "comment"};
  // Counts from 1 and stands in for the name in messages about pieces that have none.
  int index = 0;
  for (const Json& pj : j["pieces"]) {
    ++index;
    Piece p;
    if (!pj.is_object() || !pj.contains("name") || !pj["name"].is_string() || pj["name"].get<std::string>().empty()) {
      problems.push_back("(piece " + std::to_string(index) + "): needs a \"name\"");
      continue;
    }
    p.name = pj["name"].get<std::string>();
    // Only records the problem; dropping the piece takes a separate continue.
    auto bad = [&](const std::string& why) { problems.push_back(p.name + ": " + why); };
    for (auto it = pj.begin(); it != pj.end(); ++it)
      if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }))
        bad("unknown key \"" + it.key() + "\"");
    auto flag = [&](const char* key, bool& v) {
      if (!pj.contains(key)) return;
      if (!pj[key].is_boolean()) bad(std::string(key) + ": expected true or false");
      else v = pj[key].get<bool>();
    };
    flag("requiresDesign", p.requiresDesign);
    flag("forceAdd", p.forceAdd);
    flag("bike", p.bike);
    flag("tutorial", p.tutorial);
    flag("decoration", p.decoration);
    // Set before "model" is read, so that a model named in the file wins over this default.
    if (p.decoration) p.model = "buildings";
    if (pj.contains("model")) {
      if (!pj["model"].is_string()) bad("model: expected a name");
      else p.model = pj["model"].get<std::string>();
    }
    std::vector<std::string> rows;
    if (pj.contains("rows")) {
      if (!pj["rows"].is_array()) bad("rows: expected a list of three-letter rows");
      else
        for (const Json& r : pj["rows"]) {
          if (!r.is_string()) bad("rows: expected a list of three-letter rows");
          else rows.push_back(r.get<std::string>());
        }
    }
    if (pj.contains("length")) {
      if (!pj["length"].is_number()) bad("length: expected a number");
      else p.length = pj["length"].get<double>();
    }
    const int n = static_cast<int>(rows.size());
    if (n > 0) {
      // The rows decide the length. Ten rows of 20 make 200; a stated length of 210 is reported
      // and then overwritten with 200.
      if (pj.contains("length") && std::abs(p.length - n * rowLength) > 1e-6)
        bad("length " + fmt(p.length) + " does not match its " + std::to_string(n) + " rows of " + fmt(rowLength));
      p.length = n * rowLength;
    }
    // Without rows the piece is a blank stretch and must state its own length.
    if (p.length <= 0) {
      bad("needs rows or a positive length");
      continue;
    }
    // The check steps along the piece frame by frame: a piece beyond the range is not built.
    if (!engine::limits::kPieceLength.contains(p.length)) {
      bad("length " + fmt(p.length) + (n > 0 ? " (" + std::to_string(n) + " rows)" : std::string()) + " must be " +
          engine::limits::kPieceLength.text());
      continue;
    }
    // Row r (from the top) covers [(n - 1 - r) * rowLength, (n - r) * rowLength).
    auto rowStart = [&](int r) { return (n - 1 - r) * rowLength; };
    // All rows are looked at before the piece is dropped, so one load reports each bad row.
    // Dropping it is needed: the placing loops below index three lanes in every row and
    // dereference kindForLetter without a test.
    bool rowsOk = true;
    for (int r = 0; r < n; ++r) {
      if (rows[r].size() != 3) {
        bad("row " + std::to_string(r + 1) + " \"" + rows[r] + "\": expected three lanes (left, centre, right)");
        rowsOk = false;
        continue;
      }
      for (char c : rows[r])
        if (c != '.' && !kindForLetter(c)) {
          bad("row " + std::to_string(r + 1) + ": unknown letter '" + std::string(1, c) + "'");
          rowsOk = false;
        }
    }
    if (!rowsOk) continue;
    for (int lane = 0; lane < 3; ++lane) {
      // Going up one lane at a time lets a run of equal letters be joined into one item.
      for (int r = n - 1; r >= 0; --r) {  // near end first
        char c = rows[r][lane];
        if (c == '.') continue;
        const KindInfo& k = *kindForLetter(c);
        if (k.wholeRoad) {
          // One stop per row, wherever the digit is written in it.
          bool first = true;
          // A digit already seen further left in the same row is skipped, so "111" gives one stop
          // while "12." gives two different ones.
          for (int l = 0; l < lane; ++l) first &= rows[r][l] != c;
          if (!first) continue;
          double mid = rowStart(r) + rowLength / 2;
          // Lane 1 is only a placeholder here: messages leave out the lane of whole-road kinds,
          // and pieceObject puts them at x 0.
          p.items.push_back(Item{k.kind, 1, mid - k.size.z / 2, mid + k.size.z / 2, 0, r + 1});
          continue;
        }
        if (k.stretch) {
          // Equal letters in neighbouring rows of a lane become one long object. With ten rows of
          // 20, a 'B' in rows 6, 5 and 4 (counted from 0) runs from (10 - 1 - 6) * 20 = 60 to 100
          // + 20 = 120. Moving r to the last joined row keeps the run from being placed again. Two
          // separate vehicles of one kind need a different letter or a dot between them.
          int top = r;
          while (top - 1 >= 0 && rows[top - 1][lane] == c) --top;
          p.items.push_back(Item{k.kind, lane, rowStart(r), rowStart(top) + rowLength, k.objectY, top + 1});
          r = top;
          continue;
        }
        double mid = rowStart(r) + rowLength / 2;
        // The pick-up point is held in the piece's own fields and not as an item, so item loops
        // don't meet it. With several, the last one placed is kept and the problem is reported.
        if (k.kind == Kind::PowerUpPoint) {
          if (p.hasPowerUpPoint) bad("more than one power-up point");
          p.hasPowerUpPoint = true;
          p.powerUpZ = mid;
          p.powerUpLane = lane;
          continue;
        }
        // Centred on its row at its own length, which may be more than the row's: a 24 long
        // NewsVan in the row from 40 to 60 covers 38 to 62. In the nearest row it would start at
        // -2, which validatePiece reports.
        p.items.push_back(Item{k.kind, lane, mid - k.size.z / 2, mid + k.size.z / 2, k.objectY, r + 1});
      }
    }
    // Near end first, so that the level objects and messages follow the road.
    std::stable_sort(p.items.begin(), p.items.end(), [](const Item& a, const Item& b) { return a.z0 < b.z0; });
    out.push_back(std::move(p));
  }
  return out;
}

// ---- the check -----------------------------------------------------------------------------

namespace {

// A box in the piece's coordinates that the character must avoid or beat with the right move. The
// z range is where it stands at rest; offsets() gives the distance driven, to be added to both
// ends. item is the index in Piece::items, used to name the culprit in messages.
struct Solid {
  double x0, x1, y0, y1, z0, z1;
  Pass pass;
  Drive drive;
  double dist, rate;
  int item;
};

std::string where(const Piece& p, const Item& it) {
  const KindInfo& k = info(it.kind);
  std::string s = std::string(k.name);
  if (!k.wholeRoad) s += std::string(" in the ") + kLaneNames[it.lane] + " lane";
  // Gives the near end at rest, not the middle.
  s += " at z " + fmt(it.z0);
  (void)p;
  return s;
}

std::vector<Solid> solidsOf(const Piece& p, const Rules& r) {
  std::vector<Solid> out;
  for (size_t i = 0; i < p.items.size(); ++i) {
    const Item& it = p.items[i];
    const KindInfo& k = info(it.kind);
    // Triggers don't block the way: coins, tutorial stops and the helicopter itself produce no
    // box.
    if (k.pass == Pass::Trigger) continue;
    const double x = r.laneX[it.lane];
    Solid s{x - k.size.x / 2, x + k.size.x / 2, k.colliderBottom, k.colliderTop, it.z0, it.z1,
            k.pass, k.drive, k.driveDistance, k.driveRate, static_cast<int>(i)};
    out.push_back(s);
  }
  // The helicopter's goons land where it waits; any two lanes may get one.
  for (size_t i = 0; i < p.items.size(); ++i) {
    const Item& it = p.items[i];
    if (it.kind != Kind::Helicopter) continue;
    const double mid = (it.z0 + it.z1) / 2;
    const KindInfo& g = info(Kind::Goon);
    // With a goon in all three lanes, changing lane can't avoid them, so the search has to find a
    // punch or a high enough jump, whichever lane it is in.
    for (int lane = 0; lane < 3; ++lane) {
      const double x = r.laneX[lane];
      out.push_back(Solid{x - g.size.x / 2, x + g.size.x / 2, g.colliderBottom, g.colliderTop, mid - kCopterGoonHalf,
                          mid + kCopterGoonHalf, Pass::Punch, Drive::None, 0, 0, static_cast<int>(i)});
    }
  }
  return out;
}

// Where each solid's near end has got to on frame k of a run through at that speed. Vehicles
// drive as the character approaches: the piece is laid far ahead, so they start while the
// character is still on the pieces before (frame 0 is the piece's start).
std::vector<std::vector<double>> offsets(const std::vector<Solid>& solids, double forward, int frames, double approach) {
  // Indexed by solid and frame, in units driven since the start. Solids that don't drive keep
  // zeros, so callers can add the value without asking.
  std::vector<std::vector<double>> off(solids.size(), std::vector<double>(frames + 1, 0.0));
  const int before = static_cast<int>(std::ceil(approach / forward));
  for (size_t i = 0; i < solids.size(); ++i) {
    const Solid& s = solids[i];
    if (s.drive == Drive::None) continue;
    double o = 0;
    // Starts at negative frames to build up the distance driven before the piece begins. At 6
    // units a frame, a truckJump with its middle at 200 starts once the character reaches 200 -
    // 375 = -175, in frame -29. With a long enough approach it has made 30 steps of 1.2 by frame
    // 0, so its stored offset there is 36.
    for (int k = -before + 1; k <= frames; ++k) {
      const double p = k * forward;
      const double mid = (s.z0 + s.z1) / 2 + o;
      // Measured to the vehicle's present middle, not its resting place. The rates in the table
      // are below 1, so the character gains on it and a vehicle that has started keeps driving.
      const bool go = s.drive == Drive::WhenClose ? p >= mid - s.dist : mid < p + s.dist;
      if (go) o += s.rate * forward;
      if (k >= 0) off[i][k] = o;
    }
  }
  return off;
}

enum Action { None, Left, Right, Jump, Roll, Punch };

// Breadth-first over the character's possible states, frame by frame. Returns the lanes (bit
// per lane) from which the end of the piece is reached in a lane, with any jump, roll or punch
// over within the hand-over stretch of the next piece.
unsigned search(const Piece& p, const Rules& r, const std::vector<Solid>& solids, const Motion& m, unsigned entries) {
  // A state is a sideways position, a target lane and a phase of a move. Each state carries a mask
  // of the entry lanes that can reach it, so one pass answers for all entry lanes together.
  const bool bike = p.bike;
  const bool tutorial = p.tutorial;
  const double v = m.forward;
  // Rounded up, so the last frame is at or just past the piece's end.
  const int frames = static_cast<int>(std::ceil(p.length / v - 1e-9));
  const auto off = offsets(solids, v, frames, r.approach);
  const double pw = r.player.x / 2, ph = r.player.y, pd = r.player.z / 2;

  // Per frame: the solids within reach along the road.
  std::vector<std::vector<int>> near(frames + 1);
  // Worked out once per frame because the z overlap depends only on the frame, not on the state.
  // Boxes that just touch count as within reach.
  for (int k = 1; k <= frames; ++k) {
    const double z = k * v;
    for (size_t i = 0; i < solids.size(); ++i)
      if (!(z + pd < solids[i].z0 + off[i][k] || z - pd > solids[i].z1 + off[i][k])) near[k].push_back(static_cast<int>(i));
  }
  // Tutorial: the move each stop asks for, made right after the stop's first touch.
  std::vector<Action> forced(frames + 2, None);
  if (tutorial) {
    // Indexed by tutorialStep. Frame k + 1 reads forced[k], so a stop first touched in frame 20 is
    // answered in frame 21.
    static const Action kMove[5] = {Right, Left, Jump, Roll, Punch};
    for (const Item& it : p.items) {
      int step = tutorialStep(it.kind);
      if (step < 0) continue;
      for (int k = 1; k <= frames; ++k) {
        const double z = k * v;
        if (!(z + pd < it.z0 || z - pd > it.z1)) {
          forced[k] = kMove[step];
          break;
        }
      }
    }
  }

  // Sideways positions a lane change passes through.
  std::vector<double> xs(std::begin(r.laneX), std::end(r.laneX));
  // The last step is cut to land exactly on the target, which is what lets the loop below compare
  // with !=. With a step of 4 and lanes 15 apart, x goes 4, 8, 12, 15.
  auto toward = [&](double x, double t) { return x < t ? std::min(x + m.laneStep, t) : std::max(x - m.laneStep, t); };
  for (int a = 0; a < 3; ++a)
    for (int d = -1; d <= 1; d += 2) {
      int b = a + d;
      if (b < 0 || b > 2) continue;
      double x = r.laneX[a];
      for (int guard = 0; x != r.laneX[b] && guard < 1000; ++guard) {
        x = toward(x, r.laneX[b]);
        xs.push_back(x);
      }
    }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end(), [](double a, double b) { return std::abs(a - b) < 1e-9; }), xs.end());
  // Uses the same tolerance as the merging above, so a position that was merged into a near-equal
  // one still finds its index.
  auto xIndex = [&](double x) {
    auto it = std::lower_bound(xs.begin(), xs.end(), x - 1e-9);
    return static_cast<int>(it - xs.begin());
  };
  const int nx = static_cast<int>(xs.size());
  // Next position for each pair of position and target lane. Some pairs lie on no lane change and
  // get the nearest stored position above; they are not reached, since a new change starts only
  // when the last one has arrived.
  std::vector<int> next(nx * 3);
  for (int xi = 0; xi < nx; ++xi)
    for (int t = 0; t < 3; ++t) next[xi * 3 + t] = xIndex(toward(xs[xi], r.laneX[t]));
  int laneIndex[3];
  for (int l = 0; l < 3; ++l) laneIndex[l] = xIndex(r.laneX[l]);

  // Phases: 0 on foot, then the frames of a jump, a roll and a punch.
  const int J = static_cast<int>(r.jumpLow.size()), R = r.rollFrames, P = r.punchFrames;
  // With 48 jump, 20 roll and 30 punch frames, phase 0 is running, 1 to 48 the jump, 49 to 68 the
  // roll and 69 to 98 the punch, so np is 99. Subtracting jump0 from a jump phase gives the index
  // into the jump curves.
  const int jump0 = 1, roll0 = 1 + J, punch0 = 1 + J + R, np = 1 + J + R + P;
  auto isJump = [&](int ph_) { return ph_ >= jump0 && ph_ < roll0; };
  auto isRoll = [&](int ph_) { return ph_ >= roll0 && ph_ < punch0; };
  auto isPunch = [&](int ph_) { return ph_ >= punch0; };
  // Frames still to come after this one: with the numbers above, jump phase 40 has 8 left and
  // phase 48 has none.
  auto remaining = [&](int ph_) {
    if (ph_ == 0) return 0;
    if (isJump(ph_)) return roll0 - 1 - ph_;
    if (isRoll(ph_)) return punch0 - 1 - ph_;
    return np - 1 - ph_;
  };
  // The last frame of any move leads back to running.
  auto advance = [&](int ph_) {
    if (ph_ == 0) return 0;
    if (isJump(ph_)) return ph_ + 1 < roll0 ? ph_ + 1 : 0;
    if (isRoll(ph_)) return ph_ + 1 < punch0 ? ph_ + 1 : 0;
    return ph_ + 1 < np ? ph_ + 1 : 0;
  };

  const int nstates = nx * 3 * np;
  // The loops below unpack this with s % np, (s / np) % 3 and s / np / 3; change all of them
  // together.
  auto key = [&](int xi, int t, int ph_) { return (xi * 3 + t) * np + ph_; };
  // The arrays hold the lane masks and the two lists name the nonzero entries, so a frame's work
  // follows the states in use and not the array size. nxt must be all zero when a frame begins.
  std::vector<uint8_t> cur(nstates, 0), nxt(nstates, 0);
  std::vector<int> live, born;
  for (int l = 0; l < 3; ++l)
    if (entries & (1u << l)) {
      // Each run starts settled in its lane and with no move under way.
      int k0 = key(laneIndex[l], l, 0);
      if (!cur[k0]) live.push_back(k0);
      cur[k0] |= static_cast<uint8_t>(1u << l);
    }

  auto safe = [&](int k, double x, int ph_) {
    // In a jump the body spans from the lower curve to the higher curve plus the full height. On
    // the fallback curve an 8 high truck is cleared in jump frames 6 to 42: frame 5 gives 7.47,
    // frame 6 gives 8.75. Touching counts as a hit.
    double yl = 0, yh = ph;
    if (isJump(ph_)) {
      yl = r.jumpLow[ph_ - jump0];
      yh = r.jumpHigh[ph_ - jump0] + ph;
    }
    for (int i : near[k]) {
      const Solid& s = solids[i];
      if (x + pw < s.x0 || x - pw > s.x1) continue;
      if (yh < s.y0 || yl > s.y1) continue;
      // A roll doesn't make the body lower; it only lets the character through kinds that are
      // passed by rolling. The roll or punch must last for every frame of contact, except that a
      // bike goes through goons without a punch.
      if (s.pass == Pass::Roll && isRoll(ph_)) continue;
      if (s.pass == Pass::Punch && (isPunch(ph_) || bike)) continue;
      return false;
    }
    return true;
  };

  for (int k = 1; k <= frames; ++k) {
    born.clear();
    // Choices are offered only every actionEvery frames, which keeps the number of states down:
    // with 3, in frames 1, 4, 7 and so on. A way through that needs finer timing may be missed,
    // but one that is found really exists under these rules.
    const bool acting = tutorial || (k - 1) % std::max(1, r.actionEvery) == 0;
    // No jump, roll or punch at the very start: the character may still be finishing one from
    // the piece before.
    const bool moves = (k - 1) * v >= r.handOver;
    for (int s : live) {
      const uint8_t mask = cur[s];
      // Clearing each entry as it is read leaves the whole array zero for its turn as nxt after
      // the swap.
      cur[s] = 0;
      const int ph_ = s % np;
      const int t = (s / np) % 3;
      const int xi = s / np / 3;
      const bool settled = xi == laneIndex[t];
      // At most six: carrying on, two lane changes and three moves.
      Action acts[6];
      int na = 0;
      if (tutorial) {
        acts[na++] = forced[k - 1];
      } else {
        acts[na++] = None;
        if (acting) {
          if (settled && t > 0) acts[na++] = Left;
          if (settled && t < 2) acts[na++] = Right;
          if (!bike && moves) {
            // A jump can't be broken off. A roll can be cut short by a jump or a punch, and a
            // punch by a jump or a roll.
            if (!isJump(ph_)) acts[na++] = Jump;
            if (!isJump(ph_) && !isRoll(ph_)) acts[na++] = Roll;
            if (!isJump(ph_) && !isPunch(ph_)) acts[na++] = Punch;
          }
        }
      }
      for (int a = 0; a < na; ++a) {
        int t2 = t, ph2 = advance(ph_);
        // The conditions are repeated here because the tutorial's forced moves skip the filter
        // above. A forced move that isn't possible at that moment is dropped and the current phase
        // goes on.
        switch (acts[a]) {
          case Left: if (settled && t > 0) t2 = t - 1; break;
          case Right: if (settled && t < 2) t2 = t + 1; break;
          case Jump: if (!isJump(ph_)) ph2 = jump0; break;
          case Roll: if (!isJump(ph_) && !isRoll(ph_)) ph2 = roll0; break;
          case Punch: if (!isJump(ph_) && !isPunch(ph_)) ph2 = punch0; break;
          case None: break;
        }
        const int xi2 = next[xi * 3 + t2];
        if (!safe(k, xs[xi2], ph2)) continue;
        const int s2 = key(xi2, t2, ph2);
        // Listed only on first arrival; later arrivals just add their entry lanes to the mask.
        if (!nxt[s2]) born.push_back(s2);
        nxt[s2] |= mask;
      }
    }
    std::swap(cur, nxt);
    std::swap(live, born);
    // Every path has been hit, so no entry lane gets through.
    if (live.empty()) return 0;
  }
  unsigned ok = 0;
  for (int s : live) {
    const int ph_ = s % np;
    const int t = (s / np) % 3;
    const int xi = s / np / 3;
    // A move may run on past the end only as far as the next piece holds back new moves. With 8
    // frames left at 6 units a frame, handOver must be at least 48. A lane change must be
    // finished.
    if (xi == laneIndex[t] && remaining(ph_) * v <= r.handOver) ok |= cur[s];
  }
  return ok;
}

// Compares against the box at rest, so coins and the pick-up point are tested where vehicles stand
// before they drive. Touching faces count as overlapping.
bool overlaps(const Solid& s, double x0, double x1, double y0, double y1, double z0, double z1) {
  return !(x1 < s.x0 || x0 > s.x1 || y1 < s.y0 || y0 > s.y1 || z1 < s.z0 || z0 > s.z1);
}

}  // namespace

// The time this source file was compiled. The generator puts it into its cache key, so results
// from one build of the checks are not taken for those of another; it changes only when this file
// itself is recompiled.
const char* checkerBuild() { return __DATE__ " " __TIME__; }

// Returns the reasons against a piece, empty when it passes. The cheap layout tests come first,
// and the search runs only if they find nothing.
std::vector<std::string> validatePiece(const Piece& p, const Rules& r) {
  std::vector<std::string> out;
  if (p.length <= 0) {
    out.push_back("length must be positive");
    return out;
  }
  if (r.jumpLow.empty() || r.motions.empty()) {
    out.push_back("no movement rules to check the piece with");
    return out;
  }
  if (p.decoration) {
    if (!p.items.empty() || p.hasPowerUpPoint) out.push_back("a decoration piece carries no obstacles, coins or pick-ups");
    return out;
  }
  const std::vector<Solid> solids = solidsOf(p, r);
  for (const Solid& s : solids) {
    // The tolerance absorbs rounding in the z ranges. A box off the piece gets this message alone,
    // not the one about the entry stretch as well.
    if (s.z0 < -1e-9 || s.z1 > p.length + 1e-9)
      out.push_back(where(p, p.items[s.item]) + " does not fit on the piece (0 to " + fmt(p.length) + ")");
    else if (s.z0 < r.entryMargin)
      out.push_back(where(p, p.items[s.item]) + " lies in the first " + fmt(r.entryMargin) +
                    " units, which are kept clear for the character arriving from the piece before");
  }

  // Coins and the pick-up point must not lie inside anything solid.
  for (const Item& it : p.items) {
    if (it.kind != Kind::Coin) continue;
    const KindInfo& k = info(it.kind);
    const double x = r.laneX[it.lane];
    for (const Solid& s : solids)
      if (overlaps(s, x - k.size.x / 2, x + k.size.x / 2, k.colliderBottom, k.colliderTop, it.z0, it.z1)) {
        out.push_back("coin in the " + std::string(kLaneNames[it.lane]) + " lane at z " + fmt((it.z0 + it.z1) / 2) +
                      " lies inside the " + where(p, p.items[s.item]));
        // One message per coin is enough, even if it lies in several boxes.
        break;
      }
  }
  if (p.hasPowerUpPoint) {
    const KindInfo& k = info(Kind::PowerUpPoint);
    const double x = r.laneX[p.powerUpLane];
    for (const Solid& s : solids)
      if (overlaps(s, x - k.size.x / 2, x + k.size.x / 2, k.colliderBottom, k.colliderTop, p.powerUpZ - k.size.z / 2,
                   p.powerUpZ + k.size.z / 2)) {
        out.push_back("the power-up point lies inside the " + where(p, p.items[s.item]));
        break;
      }
  }

  if (p.bike) {
    if (p.length > r.bikeMaxLength + 1e-9)
      out.push_back("a bike piece is at most " + fmt(r.bikeMaxLength) + " long, so that the ride's end falls on a blank piece");
    for (const Item& it : p.items)
      if (tutorialStep(it.kind) >= 0) out.push_back("a bike piece carries no tutorial stops");
  }
  if (p.tutorial) {
    int seen[5] = {0, 0, 0, 0, 0};
    double last = -1;
    bool ordered = true;
    for (const Item& it : p.items) {
      int st = tutorialStep(it.kind);
      if (st < 0) continue;
      ++seen[st];
      (void)last;
    }
    // Both missing and repeated stops are caught, since the count has to be exactly one.
    for (int st = 0; st < 5; ++st)
      if (seen[st] != 1)
        out.push_back(std::string(info(static_cast<Kind>(static_cast<int>(Kind::TutorialRight) + st)).name) +
                      " must appear exactly once (found " + std::to_string(seen[st]) + ")");
    // Walks the stops in step order and expects z0 not to fall: right at 100 followed by left at
    // 80 breaks the order. Equal positions pass.
    double prev = -1;
    for (int st = 0; st < 5; ++st)
      for (const Item& it : p.items)
        if (tutorialStep(it.kind) == st) {
          if (it.z0 < prev) ordered = false;
          prev = it.z0;
        }
    if (!ordered) out.push_back("the tutorial stops must come in the order right, left, jump, roll, punch");
  } else {
    for (const Item& it : p.items)
      if (tutorialStep(it.kind) >= 0) {
        out.push_back("tutorial stops belong only on the tutorial piece");
        break;
      }
  }
  // "No way through" is thus reported only for a piece whose layout holds.
  if (!out.empty()) return out;

  // A way through, on foot at the slowest and fastest level (or on the bike). The tutorial is
  // run from the centre lane with the character moving only at its stops.
  std::vector<Motion> motions = p.bike ? std::vector<Motion>{r.bikeMotion} : r.motions;
  // Keeps the first, slowest motion. The list can't be empty, as that was ruled out at the top.
  if (p.tutorial) motions.resize(1);
  const bool anyDriver = std::any_of(solids.begin(), solids.end(), [](const Solid& s) { return s.drive != Drive::None; });
  // One bit per lane: 2 is the centre alone, 7 is all three. If search returns 5 for 7, the centre
  // bit is missing and the message names the centre lane.
  const unsigned want = p.tutorial ? 2u : 7u;
  for (const Motion& m : motions) {
    const unsigned ok = search(p, r, solids, m, want);
    if (ok == want) continue;
    std::string lanes;
    for (int l = 0; l < 3; ++l)
      if ((want & (1u << l)) && !(ok & (1u << l))) lanes += std::string(lanes.empty() ? "" : ", ") + kLaneNames[l];
    out.push_back("no way through from the " + lanes + " lane" + (lanes.find(',') != std::string::npos ? "s" : "") +
                  " at " + m.label);
  }

  // A driving vehicle must be passed on its own piece: beyond the end it would meet the
  // character among the next piece's obstacles.
  if (anyDriver)
    for (const Motion& m : motions) {
      // Runs on past the end by passedBehind, so the offsets have to be worked out again for the
      // longer run. At 6 units a frame a bus resting at 140 to 200 starts when the character is at
      // -430, and its far end is caught only near 515, so a shorter piece is reported. The
      // character's own depth adds a little to that.
      const int frames = static_cast<int>(std::ceil((p.length + r.passedBehind) / m.forward));
      const auto off = offsets(solids, m.forward, frames, r.approach);
      const double pd = r.player.z / 2;
      for (size_t i = 0; i < solids.size(); ++i) {
        if (solids[i].drive == Drive::None) continue;
        for (int k = 1; k <= frames; ++k) {
          const double z = k * m.forward;
          if (z <= p.length) continue;
          // Only the z ranges are compared: a vehicle in any lane counts, even if the character
          // could run beside it.
          if (!(z + pd < solids[i].z0 + off[i][k] || z - pd > solids[i].z1 + off[i][k])) {
            out.push_back("the " + where(p, p.items[solids[i].item]) + " drives on past the piece's end before it is passed (at " +
                          m.label + ")");
            break;
          }
        }
      }
    }
  return out;
}

// ---- level objects -------------------------------------------------------------------------

Json pieceObject(const Piece& p, const Rules& r, const Vec3& outOfScreen) {
  // Child positions are relative to the piece. The PathObject settings refer to the marks by child
  // name, and PathObject::configure looks those names up below the piece, so each pair of strings
  // must match.
  Json children = Json::array();
  Json path = {{"type", "PathObject"}};
  // A decoration piece lies over a track piece and has no end of its own.
  if (!p.decoration) {
    children.push_back({{"name", "m_NextPoint"}, {"position", {0, 0, p.length}}});
    path["m_NextPoint"] = "m_NextPoint";
  }
  if (p.requiresDesign) path["requiresDesign"] = true;
  if (p.forceAdd) path["forceAdd"] = true;
  if (p.hasPowerUpPoint) {
    children.push_back({{"name", "m_PowerUpPoint"}, {"position", {r.laneX[p.powerUpLane], 0, p.powerUpZ}}});
    path["m_PowerUpPoint"] = "m_PowerUpPoint";
  }
  for (const Item& it : p.items) {
    const KindInfo& k = info(it.kind);
    const double x = k.wholeRoad ? 0 : r.laneX[it.lane];
    // The real length of the item: for joined rows this is the whole run, so model and collider
    // stretch together.
    const double len = it.z1 - it.z0;
    // The generator's attachComponents picks components and rigs by these names, so renaming a
    // kind in the table means changing it there too.
    Json o = {{"name", k.name}, {"position", {x, it.y, (it.z0 + it.z1) / 2}}};
    // Tutorial stops have an empty model name and become colliders that draw nothing.
    if (*k.model) {
      o["model"] = k.model;
      o["size"] = {k.size.x, k.size.y, len};
    }
    // Equal bottom and top mean no collider, as for the helicopter.
    if (k.colliderTop > k.colliderBottom && it.kind != Kind::PowerUpPoint) {
      const double h = k.colliderTop - k.colliderBottom;
      // The centre is relative to the object, so its own height is taken off: a coin at y 4 with a
      // collider from 2 to 6 gets centre 0 and height 4, a truckSlide from 2 to 18 at y 0 gets
      // centre 10 and height 16.
      Json c = {{"center", {0, (k.colliderTop + k.colliderBottom) / 2 - k.objectY, 0}}, {"size", {k.size.x, h, len}}};
      if (k.pass == Pass::Trigger) c["trigger"] = true;
      o["collider"] = c;
    }
    children.push_back(std::move(o));
  }
  // Every piece starts inactive at the same spot off the road, until the track places and shows
  // it. Only the z size follows the piece.
  return {{"name", p.name},
          {"position", {outOfScreen.x, outOfScreen.y, outOfScreen.z}},
          {"active", false},
          {"model", p.model},
          {"size", {120, 60, p.length}},
          {"components", Json::array({path})},
          {"children", std::move(children)}};
}

}  // namespace velmora::track
