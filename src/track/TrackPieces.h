#pragma once
// The track pieces as the game data writes them: each piece a lane grid, one row of three
// characters (left, centre, right lane) per slice of road, listed from the far end down to the
// near end, as the road looks from behind the character. The parser turns a file into plain
// piece descriptions, the checker proves each piece can be run through, and the "trackPieces"
// generator builds the level objects (a root with the PathObject component, its end point,
// obstacles named as the collision reactions expect, coins, goons and helicopters).
//
// Letters:
//   .  empty                  J  truckJump (jump it)      S  truckSlide (roll under)
//   O  OverHang (roll under)  B  bus                      P  ParkedTruck
//   C  car                    N  NewsVan                  A  auto
//   R  RoadBlock              G  gate_03_2 (boom gate)    g  gate_02_collider (tall gate)
//   K  ShopingKart            T  GarbageBin               M  ManHole
//   E  goon (AttackingEnemy)  H  helicopter               o  coin
//   *  power-up point         1..5  tutorial stops: right, left, jump, roll, punch (whole road)
// J, S, B and P stretch: a run of the letter down a lane is one vehicle as long as the run.
// Every other letter is one object centred in its slice.
// Ranges (engine/DataLimits.h): "rowLength" 1 to 100 units (20 if absent); a piece's length,
// given or from its rows, 1 to 5000 units; any number in the file within ±1000000.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace velmora::track {

enum class Kind {
  TruckJump, TruckSlide, OverHang, Bus, ParkedTruck, Car, NewsVan, Auto, RoadBlock, GateBoom, GateTall,
  ShopingKart, GarbageBin, ManHole, Goon, Helicopter, Coin, PowerUpPoint,
  TutorialRight, TutorialLeft, TutorialJump, TutorialRoll, TutorialPunch,
};

// What a touch of the object means to the character.
enum class Pass {
  Trigger,  // nothing (coins, tutorial stops)
  Avoid,    // any touch is a crash
  Roll,     // harmless while rolling
  Punch,    // harmless while punching (or on the bike)
};

// How a vehicle drives once the run is on (the character's speed times rate).
enum class Drive {
  None,
  WhenClose,   // while the character is within `distance` behind it, or past it
  WhileAhead,  // while it is less than `distance` ahead of the character
};

struct KindInfo {
  char letter;
  Kind kind;
  const char* name;   // object name: the collision reactions go by it
  const char* model;  // what the renderer draws ("" = nothing)
  engine::Vec3 size;  // x wide, y high, z long (stretch kinds: z from the rows)
  double colliderBottom, colliderTop;  // collider height range; top <= bottom: no collider
  bool stretch;
  Pass pass;
  Drive drive;
  double driveDistance, driveRate;
  bool wholeRoad;  // spans the three lanes
  double objectY;  // height of the object's position (its base, or its centre when floating)
};

const KindInfo* kindForLetter(char c);
const KindInfo& info(Kind k);
// The tutorial stop's required move, in order 0..4, or -1.
int tutorialStep(Kind k);

struct Item {
  Kind kind;
  int lane;        // 0 left, 1 centre, 2 right
  double z0, z1;   // near and far end along the piece
  double y = 0;    // base height (the helicopter waits up high)
  int row = 0;     // row in the file, from the far end (for messages)
};

struct Piece {
  std::string name;
  double length = 0;
  std::string model = "road";
  bool requiresDesign = false;
  bool forceAdd = false;
  bool bike = false;      // ridden on the super bike: only lane changes, goons are knocked down
  bool tutorial = false;  // the first-run tutorial: the character acts only at its stops
  bool decoration = false;
  std::vector<Item> items;
  bool hasPowerUpPoint = false;
  double powerUpZ = 0;
  int powerUpLane = 1;
};

// How the character moves, for the check: forward units and lane-change units per frame.
struct Motion {
  std::string label;
  double forward = 4.5;
  double laneStep = 3;
};

struct Rules {
  double laneX[3] = {-15, 0, 15};
  engine::Vec3 player{4, 8, 4};   // the character's collider
  std::vector<Motion> motions;    // for pieces run on foot
  Motion bikeMotion;
  // Per frame of a jump (frame 1 first): the lowest and highest feet height over the two
  // jump clips, which alternate.
  std::vector<double> jumpLow, jumpHigh;
  int rollFrames = 36;
  int punchFrames = 30;
  double bikeMaxLength = 500;  // a bike piece ends before the bike does (blank piece rule)
  double passedBehind = 100;   // a piece is recycled once its end is this far behind
  int actionEvery = 2;         // the character acts on every n-th frame only (fair timing)
  double approach = 1000;      // how far behind a piece the character is when the piece is laid
  // A run through one piece hands the character on to the next on its feet, in a lane: a jump,
  // roll or punch still going at a piece's end must be over within `handOver` units of the next
  // piece, and no piece asks for a move before that. Obstacles keep `entryMargin` clear.
  double handOver = 100;
  double entryMargin = 140;

  // From the character's clips when they are loaded ("jump", "jump_rotate", "roll", "punch"),
  // otherwise a 1.2 s jump peaking at 20, a 0.9 s roll and a 0.5 s punch.
  static Rules fromClips();
};

// Reads one file: {"rowLength": 20, "pieces": [{"name", "rows"|"length", ...}]}. Problems are
// "piece: reason" texts.
std::vector<Piece> parsePieces(const nlohmann::json& j, std::vector<std::string>& problems);

// Everything wrong with one piece: layout, overlaps of coins and pick-up points with
// obstacles, and whether the character gets through from every lane it can arrive in.
std::vector<std::string> validatePiece(const Piece& p, const Rules& r);
// Names the checker's build, so that a remembered result never outlives a changed checker.
const char* checkerBuild();

// The level-object description of a piece (kept off the road: hidden at outOfScreen).
nlohmann::json pieceObject(const Piece& p, const Rules& r, const engine::Vec3& outOfScreen);

}  // namespace velmora::track
