#pragma once
// The road: a short queue of track pieces ahead of the character, laid end to end, chosen at
// random with weights that follow the difficulty level, recycled once passed. Also the game's
// speed, level and run statistics (class-wide, read and written directly by the other
// components), the whole-game reset between runs and the start of the run proper.
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "track/RecyclingAllocator.h"

namespace engine {
class GameObject;
class UILabel;
struct Template;
}  // namespace engine

namespace velmora {

class PathObject;
class CollectiblesScript;

// Pieces in road order, oldest first. The allocator reuses the blocks the queue frees, so
// streaming allocates nothing.
using PieceQueue = std::deque<PathObject*, RecyclingAllocator<PathObject*>>;

class GameScript : public engine::Component {
 public:
  // ---- Class-wide: the road -------------------------------------------------------------
  static inline PieceQueue pathObject;    // on the road, oldest first
  static inline PieceQueue designObject;  // decoration pieces on the road
  static inline PathObject* lastPathObject = nullptr;  // the newest piece
  static inline int templatesToLoad = 0;
  static inline int templatesToUnload = 0;
  static inline bool forceNoAddOnDestroy = false;
  static inline bool roadGateAdded = false;

  // ---- Class-wide: requests and run flow ------------------------------------------------
  static inline bool resetEntireGame = false;
  static inline bool callReplacePathsForPowers = false;
  static inline bool callReplacePathsForTutorial = false;
  static inline bool resetCalledOnce = false;
  static inline bool gameStarted = false;
  static inline bool isTutorialOn = true;
  static inline bool isTutorialPathAdded = false;
  // The seed the road of the run under way was laid from at its start; 0 when the run had no
  // seed of its own (the simulator's run on the road its boot laid).
  static inline uint64_t streetSeed = 0;
  static inline bool coinsAdded = false;

  // ---- Class-wide: speed and level ------------------------------------------------------
  static inline float gameSpeed = 1;  // forward movement per frame; 0 = stopped
  static inline float maxGameSpeed = 80;
  static inline float speedFactor = 1;
  static inline std::array<float, 5> applySpeedFactor{1.5f, 1.6f, 1.7f, 1.85f, 2.0f};
  static inline int currentLevel = 0;
  static inline double startTime = 0;  // game clock the level clock counts from

  // ---- Class-wide: profile copies and run statistics ------------------------------------
  static inline int totalCoins = 0;
  static inline int highestRunningScore = 0;
  static inline std::string emailString;
  static inline int currentDistanceTravelled = 0;
  static inline int currentRunningScore = 0;
  static inline int currentCoinsCollected = 0;
  static inline int currentEnemiesHit = 0;
  static inline int currentDiamondsCollected = 0;

  static inline GameScript* gameScript = nullptr;  // the live track

  // ---- Settings from the game data ------------------------------------------------------
  std::vector<PathObject*> blankPaths;
  std::vector<PathObject*> listOfAllTemplates;  // by piece number; 50..59 are bike pieces
  std::vector<PathObject*> listOfDesignTemplates;
  std::vector<CollectiblesScript*> listOfAllPowers;
  PathObject* tutorialPath = nullptr;  // "Design_Tutorial"
  int pathCount = 4;
  bool testInterference = false;  // allows a road-gate piece right after another
  const engine::Template* coin = nullptr;  // coin of the glider's trail
  engine::GameObject* highScoreBoard = nullptr;
  engine::GameObject* LiselPlayer = nullptr;
  engine::GameObject* TovanPlayer = nullptr;
  std::vector<engine::UILabel*> guiText;  // six diagnostic labels

  // ---- Internal -----------------------------------------------------------------------
  engine::UILabel* highScoreBoardUILable = nullptr;
  PieceQueue pathObjectToDeactivate;  // off the road, hidden at the next frame
  engine::Vec3 outOfScreen{0, 0, -15000};
  int MAX_LEVELS = 5;
  int MAX_POWER_UP_COUNTER = 5;
  int powerUpCounter = 0;
  std::array<std::array<int, 5>, 5> probabiltyMatrixChances{{
      {8, 2, 1, 0, 0},
      {4, 6, 1, 1, 0},
      {5, 10, 6, 1, 1},
      {2, 4, 10, 5, 1},
      {4, 5, 8, 8, 3},
  }};
  std::array<std::vector<int>, 5> templateMatrix;
  std::array<float, 5> timeForChange{30, 60, 180, 300, 0};
  int resetCalledCounter = 0;
  bool templateMatrixFromData = false;  // the tiers came with the game data
  // The frame counter behind the "FPS: " label: frames per wall-clock second.
  int fps = 0;
  int fpsFrames = 0;
  int fpsSecond = -1;

  // ---- Component ----------------------------------------------------------------------
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;
  void configure(const engine::ComponentConfig& cfg) override;

  // ---- Operations ---------------------------------------------------------------------
  static void SetNewGameVariables();
  void resetPaths(float positionZ);
  // At the start of a run with a seed of its own: the road the menu showed was laid from the
  // seed of the boot (or the stream of the last run); it is laid again from `seed`, so that the
  // whole street is the seed's, whichever road the game stood on before.
  // A run started in the first step of a freshly booted level comes before this component's
  // start has laid its first road: the road is then laid again in its first update.
  void layRoadForRun(uint64_t seed);
  void replacePathsForPowers();
  void replacePathsForTutorial();
  PathObject* getBlankPath();
  int getRandomTemplateNo();
  int getRandomTemplateLevel();

  // The level clock and the speed factor, one frame's worth.
  void UpdateLevelAndSpeed();
  // The level the level clock gives at `now`, as if it had never been set back.
  int levelByClock(double now) const;

 private:
  void ResetEntireGame();
  void UpdateLabels();
  void LayGliderCoins();
  void AddPieces();
  void layRoad(uint64_t seed);
  bool started_ = false, roadPending_ = false;
  uint64_t roadSeed_ = 0;
  void HideTakenOffPieces();
  void RecyclePassedPieces();
  PathObject* ChooseRandomPiece();
  void PlacePiece(PathObject* p, const engine::Vec3& at);
  void PlacePowerUp(PathObject* p);
};

}  // namespace velmora
