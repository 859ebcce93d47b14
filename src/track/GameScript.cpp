/*
 * Keeps a street of ready-made pieces going ahead of the runner, together with the level clock,
 * the speed factor and the glider's coins. update() drives it: pieces counted in templatesToUnload
 * leave the front of pathObject and are owed back in templatesToLoad, and AddPieces() joins new
 * ones to the end mark of lastPathObject. Pieces are reused, not created: `activated` marks those
 * in use, and the draws skip them. Requests arrive as static flags and counters that update()
 * polls, so the order of its steps matters. Choices are drawn from engine::Random, so an added or
 * moved draw changes the street that a seed gives.
 */
#include "track/GameScript.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/Collider.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "objects/AnimTriggers.h"
#include "objects/AttackingEnemyAI.h"
#include "objects/AttackingEnemyList.h"
#include "objects/BegningTutorialScript.h"
#include "objects/ChasingEnemyAI.h"
#include "objects/CollectiblesScript.h"
#include "missions/MissionsPack.h"
#include "platform/Profile.h"
#include "profile/ProfileValues.h"
#include "presentation/CameraScript.h"
#include "runner/PlayerController.h"
#include "screens/GuiButtonManager.h"
#include "screens/UIManagerScript.h"
#include "track/PathObject.h"

namespace velmora {

using engine::GameObject;
using engine::Vec3;
using platform::Profile;
using P = PlayerController;

VELMORA_COMPONENT(GameScript);
VELMORA_STATIC(GameScript, pathObject);
VELMORA_STATIC(GameScript, streetSeed);
VELMORA_STATIC(GameScript, designObject);
VELMORA_STATIC(GameScript, lastPathObject);
VELMORA_STATIC(GameScript, templatesToLoad);
VELMORA_STATIC(GameScript, templatesToUnload);
VELMORA_STATIC(GameScript, forceNoAddOnDestroy);
VELMORA_STATIC(GameScript, roadGateAdded);
VELMORA_STATIC(GameScript, resetEntireGame);
VELMORA_STATIC(GameScript, callReplacePathsForPowers);
VELMORA_STATIC(GameScript, callReplacePathsForTutorial);
VELMORA_STATIC(GameScript, resetCalledOnce);
VELMORA_STATIC(GameScript, gameStarted);
VELMORA_STATIC(GameScript, isTutorialOn);
VELMORA_STATIC(GameScript, isTutorialPathAdded);
VELMORA_STATIC(GameScript, coinsAdded);
VELMORA_STATIC(GameScript, gameSpeed);
VELMORA_STATIC(GameScript, maxGameSpeed);
VELMORA_STATIC(GameScript, speedFactor);
VELMORA_STATIC(GameScript, applySpeedFactor);
VELMORA_STATIC(GameScript, currentLevel);
VELMORA_STATIC(GameScript, startTime);
VELMORA_STATIC(GameScript, totalCoins);
VELMORA_STATIC(GameScript, highestRunningScore);
VELMORA_STATIC(GameScript, emailString);
VELMORA_STATIC(GameScript, currentDistanceTravelled);
VELMORA_STATIC(GameScript, currentRunningScore);
VELMORA_STATIC(GameScript, currentCoinsCollected);
VELMORA_STATIC(GameScript, currentEnemiesHit);
VELMORA_STATIC(GameScript, currentDiamondsCollected);
VELMORA_STATIC(GameScript, gameScript);
VELMORA_LIVE(GameScript, gameScript, pathObjectToDeactivate);
VELMORA_LIVE(GameScript, gameScript, powerUpCounter);
VELMORA_LIVE(GameScript, gameScript, pathCount);
VELMORA_LIVE(GameScript, gameScript, testInterference);
VELMORA_LIVE(GameScript, gameScript, resetCalledCounter);
VELMORA_LIVE(GameScript, gameScript, outOfScreen);
VELMORA_LIVE(GameScript, gameScript, MAX_POWER_UP_COUNTER);
VELMORA_LIVE(GameScript, gameScript, templateMatrix);
VELMORA_LIVE(GameScript, gameScript, probabiltyMatrixChances);
VELMORA_LIVE(GameScript, gameScript, timeForChange);
VELMORA_STATIC_OP(GameScript, SetNewGameVariables);
VELMORA_OP(GameScript, gameScript, replacePathsForPowers);
VELMORA_OP(GameScript, gameScript, replacePathsForTutorial);

namespace {

// The piece numbers of each difficulty tier, easiest first.
const std::array<std::vector<int>, 5> kTemplateMatrix{{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 68, 69, 60, 61, 62, 63, 64, 65, 66, 67},
    {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 64, 65, 66, 67, 69, 71},
    {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 60, 61, 62, 63, 70, 71},
    {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 60, 63, 66, 67, 70, 71},
    {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 61, 62, 70, 71},
}};

// Draws that repeat until they find a free entry stop after this many tries, so that data
// without a free entry cannot hang the game.
constexpr int kMaxDraws = 100000;

bool isRoadGate(const PathObject* p) { return p->gameObject().name().find("road_gate") != std::string::npos; }
bool named(const PathObject* p, std::string_view n) { return p->gameObject().name() == n; }

// Label texts are written in place, so that a steady frame allocates nothing.
void setText(engine::UILabel* l, std::string_view s) {
  // Assigning into the existing string reuses its capacity, and an equal text is not written at
  // all. A null label is skipped, so callers need not check optional labels.
  if (l && l->text != s) l->text.assign(s.data(), s.size());
}

void show(GameObject& o, bool on) { o.setActive(on); }

}  // namespace

void GameScript::awake() { gameScript = this; }

// The pointer is cleared only by the instance it names: if a newer GameScript has already run
// awake(), destroying the older one must not take the newer one's pointer away.
void GameScript::onDestroy() {
  if (gameScript == this) gameScript = nullptr;
}

// Reads the scene's references and settings, reporting each problem through cfg.error and carrying
// on, so one load can show several. The order matters: listOfAllTemplates must be filled before
// the difficulty tiers are checked against its size, and pathCount must be read before the number
// of blank pieces is judged.
void GameScript::configure(const engine::ComponentConfig& cfg) {
  auto pieces = [&](const char* key) {
    std::vector<PathObject*> out;
    for (GameObject* o : cfg.objects(key)) {
      if (!o) continue;
      if (auto* p = o->get<PathObject>()) out.push_back(p);
      else cfg.error(key, "\"" + o->name() + "\" is not a track piece (no PathObject)");
    }
    return out;
  };
  blankPaths = pieces("blankPaths");
  listOfAllTemplates = pieces("listOfAllTemplates");
  listOfDesignTemplates = pieces("listOfDesignTemplates");
  // Road pieces need their end mark (the child "m_NextPoint"); a decoration piece must have
  // none, or it would be counted as passed beside the piece it decorates and a second piece
  // would be taken off the road. (The pieces' own settings are read after these.)
  auto hasEnd = [](const PathObject* p) { return p->gameObject().findChild("m_NextPoint") != nullptr; };
  for (const PathObject* p : blankPaths)
    if (!hasEnd(p)) cfg.error("blankPaths", "\"" + p->gameObject().name() + "\" has no m_NextPoint");
  for (const PathObject* p : listOfAllTemplates)
    if (!hasEnd(p)) cfg.error("listOfAllTemplates", "\"" + p->gameObject().name() + "\" has no m_NextPoint");
  for (const PathObject* p : listOfDesignTemplates)
    if (hasEnd(p))
      cfg.error("listOfDesignTemplates", "\"" + p->gameObject().name() + "\" is a decoration and must not have an m_NextPoint");
  listOfAllPowers.clear();
  for (GameObject* o : cfg.objects("listOfAllPowers")) {
    if (!o) continue;
    if (auto* c = o->get<CollectiblesScript>()) listOfAllPowers.push_back(c);
    else cfg.error("listOfAllPowers", "\"" + o->name() + "\" is not a pick-up (no CollectiblesScript)");
  }
  if (GameObject* t = cfg.object("tutorialPath", true)) {
    tutorialPath = t->get<PathObject>();
    if (!tutorialPath || !t->findChild("m_NextPoint"))
      cfg.error("tutorialPath", "\"" + t->name() + "\" is not a track piece with an m_NextPoint");
  }
  pathCount = cfg.integer("pathCount", pathCount, engine::limits::kPathCount);
  testInterference = cfg.flag("testInterference", testInterference);
  coin = cfg.templ("coin", true);
  highScoreBoard = cfg.object("highScoreBoard", true);
  LiselPlayer = cfg.object("LiselPlayer", true);
  TovanPlayer = cfg.object("TovanPlayer", true);
  guiText.clear();
  for (GameObject* o : cfg.objects("guiText")) {
    if (!o) continue;
    if (auto* l = o->get<engine::UILabel>()) guiText.push_back(l);
    else cfg.error("guiText", "\"" + o->name() + "\" has no UILabel");
  }
  outOfScreen = cfg.vec3("outOfScreen", outOfScreen);
  MAX_POWER_UP_COUNTER = cfg.integer("MAX_POWER_UP_COUNTER", MAX_POWER_UP_COUNTER);
  if (MAX_POWER_UP_COUNTER < 1) cfg.error("MAX_POWER_UP_COUNTER", "must be at least 1");

  if (const engine::Json* m = cfg.raw("probabiltyMatrixChances")) {
    bool ok = m->is_array() && m->size() == 5;
    for (size_t r = 0; ok && r < 5; ++r) {
      const engine::Json& row = (*m)[r];
      ok = row.is_array() && row.size() == 5;
      int sum = 0;
      for (size_t t = 0; ok && t < 5; ++t) {
        ok = row[t].is_number_integer() && row[t].get<int>() >= 0;
        if (ok) sum += probabiltyMatrixChances[r][t] = row[t].get<int>();
      }
      // A row must sum to more than 0 because getRandomTemplateLevel() draws a number below that
      // sum. Single weights may be 0, which keeps that tier from being drawn at that level.
      if (ok && sum <= 0) ok = false;
    }
    if (!ok) cfg.error("probabiltyMatrixChances", "expected five rows of five weights (whole numbers, each row above 0)");
  }
  // Tells start() whether to keep the tiers read here or to copy the built-in ones over them. It
  // stays false after a matrix that failed the check.
  templateMatrixFromData = false;
  if (const engine::Json* m = cfg.raw("templateMatrix")) {
    bool ok = m->is_array() && m->size() == 5;
    for (size_t t = 0; ok && t < 5; ++t) {
      const engine::Json& row = (*m)[t];
      ok = row.is_array() && !row.empty();
      templateMatrix[t].clear();
      for (size_t i = 0; ok && i < row.size(); ++i) {
        ok = row[i].is_number_integer() && row[i].get<int>() >= 0 &&
             row[i].get<int>() < static_cast<int>(listOfAllTemplates.size());
        if (ok) templateMatrix[t].push_back(row[i].get<int>());
      }
    }
    if (!ok) cfg.error("templateMatrix", "expected five non-empty tiers of piece numbers of listOfAllTemplates");
    templateMatrixFromData = ok;
  } else {
    // Without tiers in the data the built-in ones will be used, so their numbers are held against
    // the list instead. The break leaves one tier only, which gives at most one message per tier.
    for (const auto& tier : kTemplateMatrix)
      for (int n : tier)
        if (n >= static_cast<int>(listOfAllTemplates.size())) {
          cfg.error("listOfAllTemplates", "needs piece number " + std::to_string(n) + " of the difficulty tiers");
          break;
        }
  }
  if (cfg.has("timeForChange")) {
    std::vector<double> t = cfg.nums("timeForChange");
    if (t.size() != 5) cfg.error("timeForChange", "expected five thresholds in seconds");
    else
      for (size_t i = 0; i < 5; ++i) timeForChange[i] = static_cast<float>(t[i]);
  }
  // AddPieces() draws from indexes 50 to 59 during a bike ride, so the list needs 60 entries even
  // if no tier names those numbers. An empty list gets no message here.
  if (!listOfAllTemplates.empty() && listOfAllTemplates.size() < 60)
    cfg.error("listOfAllTemplates", "needs the bike pieces, numbers 50 to 59");
  // start() and resetPaths() lay blanks 0 to pathCount - 3, both included: a pathCount of 6 takes
  // the four blanks 0 to 3.
  if (static_cast<int>(blankPaths.size()) < pathCount - 2)
    cfg.error("blankPaths", "needs at least pathCount - 2 = " + std::to_string(pathCount - 2) + " blank pieces");
  const bool anyDesign = std::any_of(listOfAllTemplates.begin(), listOfAllTemplates.end(),
                                     [](const PathObject* p) { return p->requiresDesign; });
  // One decoration per piece on the road, and at most five pieces are on it.
  if (anyDesign && listOfDesignTemplates.size() < 6)
    cfg.error("listOfDesignTemplates", "needs at least six decoration pieces so that a free one is always found");
}

void GameScript::start() {
  resetEntireGame = false;
  // The glider's trail is made of spare coins built now: a flight then creates nothing. Enough
  // for the longest flight's trail (every segment of 40 coins); destroyed coins come back.
  if (coin) {
    int longest = 8000;
    if (PlayerController* pc = PlayerController::playerController)
      longest = *std::max_element(pc->upgradesDistance.begin(), pc->upgradesDistance.end());
    // A longest flight of 8000 gives 8000 / 400 - 1 = 19 segments, so 760 coins, by the same
    // formula as LayGliderCoins(). Both places must change together. A distance below 400 would
    // give -1, which the max turns into 0 before the cast to an unsigned size.
    engine::Level::prewarm(*coin, static_cast<size_t>(std::max(0, longest / 400 - 1)) * 40);
  }
  AnimTriggers::tutorialComplete = false;
  gameStarted = false;

  // The selected character is shown.
  const bool lisel = profile_values::runner() == 1;
  if (LiselPlayer) show(*LiselPlayer, lisel);
  if (TovanPlayer) show(*TovanPlayer, !lisel);

  if (!templateMatrixFromData) templateMatrix = kTemplateMatrix;

  totalCoins = Profile::GetInt("Coins");
  highScoreBoardUILable = highScoreBoard ? highScoreBoard->getInChildren<engine::UILabel>() : nullptr;

  currentLevel = 0;
  speedFactor = applySpeedFactor[0];
  templatesToUnload = templatesToLoad = 0;
  startTime = engine::Time::time();

  // The opening pieces count as part of the first wait for a pick-up. With a maximum of 15 and a
  // pathCount of 6 the counter starts at 9, and the ninth piece that has a power-up point gets the
  // first one.
  powerUpCounter = MAX_POWER_UP_COUNTER - pathCount;

  designObject.clear();
  pathObject.clear();
  pathObjectToDeactivate.clear();

  for (int i = 0; i <= pathCount - 3 && i < static_cast<int>(blankPaths.size()); ++i) {
    PathObject* b = blankPaths[i];
    // lastPathObject is static and may still name a piece from an earlier road, so the first blank
    // goes to the origin whatever it holds. Each later blank starts at the end mark of the one
    // just laid.
    Vec3 at = i == 0 || !lastPathObject ? Vec3(0, 0, 0) : lastPathObject->m_NextPoint->position();
    b->gameObject().setPosition(at);
    pathObject.push_back(b);
    lastPathObject = b;
    b->activated = true;
    show(b->gameObject(), true);
  }

  // The diagnostic labels are for developers.
  const bool labels = engine::Settings::flag("debug_labels");
  for (engine::UILabel* l : guiText) show(l->gameObject(), labels);
  // From here on layRoadForRun() may lay the road at once. Before this the pieces are not set up,
  // and a road laid early would be cleared again by the code above.
  started_ = true;
}

// A full reset takes the whole frame, and a waiting road stays pending until the next one.
// Otherwise the pending road is laid first, so that the steps below already work on the new
// pieces.
void GameScript::update() {
  if (resetEntireGame) {
    ResetEntireGame();
    return;
  }
  if (roadPending_) {
    roadPending_ = false;
    layRoad(roadSeed_);
  }
  UpdateLabels();
  UpdateLevelAndSpeed();
  LayGliderCoins();

  // A frame that rebuilds the road adds and recycles nothing, since resetPaths() empties the
  // queues those steps work on. The request for powers goes first; one for the tutorial waits its
  // turn.
  if (callReplacePathsForPowers) {
    replacePathsForPowers();
  } else if (callReplacePathsForTutorial) {
    resetPaths(0);
  } else {
    // A piece recycled in this frame is moved away now, but is hidden and replaced in the next. By
    // then AddPieces() may have drawn the same piece again; because hiding comes after adding and
    // checks `activated`, the piece stays visible.
    AddPieces();
    HideTakenOffPieces();
    RecyclePassedPieces();
  }

  // Before the run starts, the tutorial switch can disagree with the road that is laid. The road
  // is then rebuilt from blanks, and clearing isTutorialPathAdded lets AddPieces() lay the
  // tutorial piece again when the switch is on.
  if (!gameStarted && tutorialPath &&
      ((isTutorialOn && !tutorialPath->activated) || (!isTutorialOn && tutorialPath->activated))) {
    resetPaths(0);
    isTutorialPathAdded = false;
  }

  // Releases the lock that resetPaths() sets. After a reset in frame N the counter reaches 1 in
  // that frame and 2 at the end of frame N + 1, so a further rebuild gets through from frame N +
  // 2.
  if (resetCalledOnce) {
    resetCalledCounter += 1;
    if (resetCalledCounter >= 2) {
      resetCalledCounter = 0;
      resetCalledOnce = false;
    }
  }
}

// ---- diagnostics ---------------------------------------------------------------------------

void GameScript::UpdateLabels() {
  char buf[64];
  if (highScoreBoardUILable) {
    int n = std::snprintf(buf, sizeof buf, "%d", highestRunningScore);
    setText(highScoreBoardUILable, std::string_view(buf, static_cast<size_t>(n)));
  }

  // Frames counted per wall-clock second.
  const engine::WallClock* wc = engine::WallClock::current();
  const int second = wc ? wc->seconds() : static_cast<int>(engine::Time::realtimeSinceStartup()) % 60;
  // Only a change of the second matters, so the wrap from 59 to 0 works like any other. While
  // fpsSecond is negative no second has been counted yet, and fps keeps its value.
  if (second != fpsSecond) {
    if (fpsSecond >= 0) fps = fpsFrames;
    fpsFrames = 0;
    fpsSecond = second;
  }
  ++fpsFrames;

  // Piece names fill the labels from index 0. The frame rate and the level are written afterwards,
  // so they win on labels 4 and 5 when the road is long enough to reach them.
  const size_t n = std::min(pathObject.size(), guiText.size());
  for (size_t i = 0; i < n; ++i) setText(guiText[i], pathObject[i]->gameObject().name());
  if (guiText.size() > 4) {
    int k = std::snprintf(buf, sizeof buf, "FPS: %d", fps);
    setText(guiText[4], std::string_view(buf, static_cast<size_t>(k)));
  }
  if (guiText.size() > 5) {
    int k = std::snprintf(buf, sizeof buf, "currentLevel: %d %g", currentLevel, static_cast<double>(speedFactor));
    setText(guiText[5], std::string_view(buf, static_cast<size_t>(k)));
  }
}

// ---- level clock and speed factor -------------------------------------------------------

void GameScript::UpdateLevelAndSpeed() {
  const double now = engine::Time::time();
  // Until the camera is set the start time moves along with the clock, so the opening camera move
  // does not count towards the levels. The thresholds are all measured from this one moment, not
  // from the previous level change.
  if (!CameraScript::cameraSet) {
    startTime = now;
  } else if (currentLevel >= 0 && currentLevel < MAX_LEVELS - 1 && now - startTime > timeForChange[currentLevel]) {
    currentLevel += 1;
  }
  float target = applySpeedFactor[std::clamp(currentLevel, 0, 4)];
  // After a revive the level climbs back one a frame to where the clock puts it; meanwhile the
  // speed factor is held to that level's target, so the crash does not slow the run.
  if (CameraScript::cameraSet) target = std::max(target, applySpeedFactor[std::clamp(levelByClock(now), 0, 4)]);
  // Boost wins over the bike when both are on. Only the climb is gradual: once a power ends, a
  // factor of 4 or 2.8 above the target falls to the target in a single frame.
  if (P::boostActivated) speedFactor = 4;
  else if (P::bikeActivated) speedFactor = 2.8f;
  // Within rounding of the target counts as there, so that 1 + 10 x 0.05 stops at 1.5.
  else if (speedFactor < target - 1e-4f) speedFactor += 0.05f;
  else speedFactor = target;
}

// Counts the thresholds passed in a row since startTime. With thresholds of 10, 30 and 60 seconds,
// 40 seconds pass the first two and give level 2, if the top level allows it. The smaller of the
// two bounds keeps the index inside timeForChange.
int GameScript::levelByClock(double now) const {
  const int top = std::min(MAX_LEVELS - 1, static_cast<int>(timeForChange.size()) - 1);
  int level = 0;
  while (level < top && now - startTime > timeForChange[static_cast<size_t>(level)]) ++level;
  return level;
}

// ---- the glider's coin trail ------------------------------------------------------------

void GameScript::LayGliderCoins() {
  // coinsAdded makes the trail a one-time job although this runs every frame of the flight. It is
  // set before the check for a coin template, so a scene without one does not come back here each
  // frame.
  if (!P::gliderActivated || coinsAdded) return;
  coinsAdded = true;
  if (!coin) return;
  const double lx[3] = {P::laneLeftX, P::laneCenterX, P::laneRightX};  // 0 left, 1 centre, 2 right
  const double y = P::GliderHeight;
  auto put = [&](int lane, double z) { engine::Level::instantiate(*coin, Vec3(lx[lane], y, z), engine::identityQuat()); };
  // A flight of 2000 gives 4 segments, whose coins start 400, 800, 1200 and 1600 ahead of the
  // player. The furthest coin of a pattern lies 380 into its segment, so the trail ends at 1980,
  // before the flight does.
  const int segments = P::gliderDistance / 400 - 1;
  for (int k = 0; k < segments; ++k) {
    const double B = P::playerZ + 400.0 * k + 400;
    switch (engine::Random::range(0, 5)) {
      case 0:
        for (int i = 0; i < 10; ++i) {
          put(0, B + 40 * i);
          put(2, B + 40 * i);
          put(1, B + 20 + 40 * i);
        }
        break;
      case 1: {
        const int lane = engine::Random::range(0, 3);
        for (int i = 0; i < 20; ++i) put(lane, B + 20 * i);
        break;
      }
      case 2:
        // The lane goes left, centre, right and round again, one coin every 20 units, so the
        // player has to weave to collect them all.
        for (int i = 0; i < 20; ++i) put(i % 3, B + 20 * i);
        break;
      case 3:
        for (int i = 0; i < 20; ++i) put(2, B + 20 * i);
        break;
      default:
        for (int i = 0; i < 10; ++i) {
          put(0, B + 40 * i);
          put(1, B + 20 + 40 * i);
        }
        for (int i = 0; i < 20; ++i) put(2, B + 20 * i);
        break;
    }
  }
}

// ---- choosing pieces ----------------------------------------------------------------------

int GameScript::getRandomTemplateLevel() {
  // A weighted draw: the first tier whose running sum exceeds r is taken. With weights 60, 30, 10,
  // 0, 0 and r = 75 the sums are 60 and then 90, so tier 1 is returned. A tier of weight 0 never
  // raises the sum and cannot be hit.
  const auto& w = probabiltyMatrixChances[std::clamp(currentLevel, 0, 4)];
  int sum = 0;
  for (int v : w) sum += v;
  const int r = engine::Random::range(0, sum);
  int acc = 0;
  for (int t = 0; t < 5; ++t) {
    acc += w[t];
    if (r < acc) return t;
  }
  return 4;
}

// Draws a tier and then a free piece in it, or returns -1 when that tier has none free. The check
// comes first because the loop below has no limit of its own and ends only if a free piece exists.
// A number listed twice in a tier is twice as likely.
int GameScript::getRandomTemplateNo() {
  const std::vector<int>& tier = templateMatrix[getRandomTemplateLevel()];
  const int size = static_cast<int>(listOfAllTemplates.size());
  const bool anyFree = std::any_of(tier.begin(), tier.end(), [&](int n) { return n < size && !listOfAllTemplates[n]->activated; });
  if (!anyFree) return -1;
  for (;;) {
    const int n = tier[engine::Random::range(0, static_cast<int>(tier.size()))];
    if (n < size && !listOfAllTemplates[n]->activated) return n;
  }
}

// Takes the first free blank in list order without a random draw, so asking for one does not shift
// the seeded sequence. Null means all blanks are on the road, and the caller falls back to a
// random piece.
PathObject* GameScript::getBlankPath() {
  for (PathObject* b : blankPaths)
    if (!b->activated) return b;
  return nullptr;
}

PathObject* GameScript::ChooseRandomPiece() {
  for (int tries = 0; tries < kMaxDraws; ++tries) {
    int n = getRandomTemplateNo();
    // Filling up rather than replacing a passed piece: only the easy pieces.
    if (templatesToLoad == 0)
      for (int again = 0; n > 15 && again < kMaxDraws; ++again) n = getRandomTemplateNo();
    // A -1 is not above 15, so it ends the redraw loop and is caught here, which starts a new try
    // with a new tier. While filling up, numbers 0 to 15 pass; 15 comes from the second tier.
    if (n < 0 || (templatesToLoad == 0 && n > 15)) continue;
    PathObject* p = listOfAllTemplates[n];
    const bool gate = isRoadGate(p);
    // Two road gates must not follow each other unless testInterference allows it. A rejected gate
    // leaves roadGateAdded true, so the tries go on until a piece that is no gate comes up.
    const bool rejected = roadGateAdded && gate && !testInterference;
    roadGateAdded = gate;
    if (!rejected) return p;
  }
  engine::Log::line("GameScript: no free track piece to add");
  return nullptr;
}

// Sets all that marks a piece as part of the road: `activated` keeps it out of further draws,
// lastPathObject makes the next piece join here, and the place at the back of pathObject decides
// when it is recycled. The caller must read the end mark for `at` beforehand, as lastPathObject
// changes here.
void GameScript::PlacePiece(PathObject* p, const Vec3& at) {
  p->gameObject().setPosition(at);
  p->activated = true;
  show(p->gameObject(), true);
  lastPathObject = p;
  pathObject.push_back(p);
}

void GameScript::PlacePowerUp(PathObject* p) {
  powerUpCounter -= 1;
  if (powerUpCounter > 0) return;
  // The counter restarts before a free pick-up is looked for. If none is free, this turn is lost
  // and the next chance comes after a full round.
  powerUpCounter = MAX_POWER_UP_COUNTER;
  const bool anyFree = std::any_of(listOfAllPowers.begin(), listOfAllPowers.end(),
                                   [](const CollectiblesScript* c) { return c->stateReset; });
  if (!anyFree) return;
  CollectiblesScript* c = nullptr;
  do c = listOfAllPowers[engine::Random::range(0, static_cast<int>(listOfAllPowers.size()))];
  while (!c->stateReset);
  c->gameObject().setPosition(p->m_PowerUpPoint->position());
  show(c->gameObject(), true);
}

void GameScript::AddPieces() {
  // Two modes share this loop. With templatesToLoad above 0 it lays the pieces owed; at exactly 0
  // it fills up until four pieces are on the road, and ChooseRandomPiece() then keeps to the easy
  // ones. The rules below run in order, and a later one may replace the choice of an earlier one.
  while (templatesToLoad > 0 || (templatesToLoad == 0 && pathObject.size() <= 3)) {
    if (!lastPathObject || !lastPathObject->m_NextPoint) return;
    const Vec3 at = lastPathObject->m_NextPoint->position();
    const double Z = at.z;
    PathObject* p = nullptr;

    if (isTutorialOn) {
      if (tutorialPath && !tutorialPath->activated && !isTutorialPathAdded) {
        p = tutorialPath;
        isTutorialPathAdded = true;
      }
      // The piece right after the tutorial piece is a blank one.
      if (named(lastPathObject, "Design_Tutorial")) p = getBlankPath();
    }
    if (P::gliderActivated) {
      const double E = P::gliderDistance + P::positionWhenGliderActivated;
      // Keeps the landing clear: if the flight ends at E = 3000, pieces that begin between 2700
      // and 3200 are blank. The boost rule further down uses the same window.
      if (Z - 200 < E && Z + 300 > E) p = getBlankPath();
    }
    if (P::bikeActivated) {
      const double E = P::bikeDistance + P::positionWhenBikeActivated;
      // With the ride ending at E = 3000, pieces that begin between 2500 and 3000 are blank. At
      // any other joint during the ride one of the pieces 50 to 59 is drawn, provided one is free;
      // the check beforehand is what lets the draw loop end.
      if (Z < E && Z + 500 > E) {
        p = getBlankPath();
      } else if (listOfAllTemplates.size() >= 60) {
        const bool anyFree = std::any_of(listOfAllTemplates.begin() + 50, listOfAllTemplates.begin() + 60,
                                         [](const PathObject* q) { return !q->activated; });
        if (anyFree) {
          do p = listOfAllTemplates[engine::Random::range(50, 60)];
          while (p->activated);
        }
      }
    }
    if (P::boostActivated) {
      const double E = P::boostDistance + P::positionWhenBoostActivated;
      if (Z - 200 < E && Z + 300 > E) p = getBlankPath();
    }
    // Also when a rule wanted a blank piece and none was free.
    if (!p) p = ChooseRandomPiece();
    if (!p) return;

    PlacePiece(p, at);

    if (p->requiresDesign) {
      const bool anyFree = std::any_of(listOfDesignTemplates.begin(), listOfDesignTemplates.end(),
                                       [](const PathObject* d) { return !d->activated; });
      if (anyFree) {
        PathObject* d = nullptr;
        do d = listOfDesignTemplates[engine::Random::range(0, static_cast<int>(listOfDesignTemplates.size()))];
        while (d->activated);
        d->gameObject().setPosition(p->gameObject().position());
        d->activated = true;
        show(d->gameObject(), true);
        // Decorations queue in the order of the pieces they belong to, which is why
        // RecyclePassedPieces() can take the front one when such a piece leaves.
        designObject.push_back(d);
      }
    }
    if (p->m_PowerUpPoint) PlacePowerUp(p);

    if (templatesToLoad > 0) templatesToLoad -= 1;
    // A piece with forceAdd brings one more behind it. While replacing, it cancels the decrement
    // above; while filling up, it raises the count from 0 to 1, so the loop runs again even with
    // enough pieces on the road.
    if (p->forceAdd) templatesToLoad += 1;
  }
}

// ---- taking pieces off -----------------------------------------------------------------------

void GameScript::HideTakenOffPieces() {
  while (!pathObjectToDeactivate.empty()) {
    PathObject* q = pathObjectToDeactivate.front();
    pathObjectToDeactivate.pop_front();
    // The tutorial ends here, once its piece has left the road after being completed. Storing the
    // 0 in the profile keeps that result beyond this run.
    if (named(q, "Design_Tutorial") && AnimTriggers::tutorialComplete) {
      P::hidePowerButtons = false;
      isTutorialOn = false;
      Profile::SetInt("Tutorial", 0);
    }
    if (!q->activated) show(q->gameObject(), false);
  }
}

void GameScript::RecyclePassedPieces() {
  while (templatesToUnload >= 1) {
    templatesToUnload -= 1;
    // The replacement is owed even if the road turns out to be empty. With forceNoAddOnDestroy
    // set, pieces leave without being replaced and the road gets shorter.
    if (!forceNoAddOnDestroy) templatesToLoad += 1;
    if (pathObject.empty()) continue;
    PathObject* q = pathObject.front();
    pathObject.pop_front();
    // Only the newest piece stands for the last choice: an older road gate leaving the road
    // must not let a road gate follow the newest one.
    if (roadGateAdded && isRoadGate(q) && q == lastPathObject) roadGateAdded = false;
    q->gameObject().setPosition(outOfScreen);
    q->activated = false;
    pathObjectToDeactivate.push_back(q);
    if (q->requiresDesign && !designObject.empty()) {
      PathObject* d = designObject.front();
      designObject.pop_front();
      d->gameObject().setPosition(outOfScreen);
      d->activated = false;
      show(d->gameObject(), false);
    }
  }
}

// ---- rebuilding the road ---------------------------------------------------------------------

void GameScript::resetPaths(float positionZ) {
  // Clears the road and lays blanks from positionZ on, unless a rebuild has just happened. A
  // refused call still drops the request for powers, whereas a request for the tutorial stays set
  // and is tried again in later frames.
  if (resetCalledOnce) {
    callReplacePathsForPowers = false;
    return;
  }
  resetCalledOnce = true;
  if (callReplacePathsForTutorial && tutorialPath) {
    tutorialPath->activated = false;
    show(tutorialPath->gameObject(), false);
  }
  callReplacePathsForPowers = false;
  callReplacePathsForTutorial = false;
  templatesToLoad = 0;
  roadGateAdded = false;

  // Pieces already waiting are hidden now, so the queue holds just those taken off below. They are
  // hidden by a later HideTakenOffPieces(), which passes over the blanks that are laid again in
  // the meantime.
  while (!pathObjectToDeactivate.empty()) {
    PathObject* q = pathObjectToDeactivate.front();
    pathObjectToDeactivate.pop_front();
    if (!q->activated) show(q->gameObject(), false);
  }
  while (!pathObject.empty()) {
    PathObject* q = pathObject.front();
    pathObject.pop_front();
    q->activated = false;
    if (!named(q, "Design00")) {
      q->gameObject().setPosition(outOfScreen);
      pathObjectToDeactivate.push_back(q);
    }
  }
  while (!designObject.empty()) {
    PathObject* d = designObject.front();
    designObject.pop_front();
    d->gameObject().setPosition(outOfScreen);
    d->activated = false;
    show(d->gameObject(), false);
  }
  for (PathObject* b : blankPaths) {
    b->activated = false;
    b->gameObject().setPosition(outOfScreen);
  }
  for (CollectiblesScript* c : listOfAllPowers) {
    // stateReset is what PlacePowerUp() looks for, so this makes every pick-up free for the new
    // road.
    c->stateReset = true;
    c->gameObject().setPosition(outOfScreen);
    show(c->gameObject(), false);
  }
  if (AttackingEnemyList::attackingEnemyList)
    for (AttackingEnemyAI* e : AttackingEnemyList::attackingEnemyList->enemyList) {
      if (!e) continue;
      e->activateEnemy = false;
      e->stateReset = true;
      e->gameObject().setPosition(outOfScreen);
      e->state = AttackingEnemyAI::AttackingEnemyState::Fall;
      if (engine::BoxCollider* c = e->gameObject().collider()) c->enabled = true;
      show(e->gameObject(), false);
    }
  for (PathObject* b : blankPaths) b->activated = false;

  for (int i = 0; i <= pathCount - 3 && i < static_cast<int>(blankPaths.size()); ++i) {
    PathObject* b = blankPaths[i];
    Vec3 at = i == 0 || !lastPathObject ? Vec3(0, 0, positionZ) : lastPathObject->m_NextPoint->position();
    b->gameObject().setPosition(at);
    pathObject.push_back(b);
    lastPathObject = b;
    b->activated = true;
    show(b->gameObject(), true);
  }
}

// Records the seed at once but lays the road only if start() has run; otherwise update() does it
// in a later frame. A second call before that simply replaces the waiting seed.
void GameScript::layRoadForRun(uint64_t seed) {
  streetSeed = seed;
  if (started_) return layRoad(seed);
  roadSeed_ = seed;
  roadPending_ = true;
}

void GameScript::layRoad(uint64_t seed) {
  // Seeding comes before any draw, so the pieces chosen here follow from the seed. AddPieces()
  // uses a varying number of draws; seeding again afterwards makes the run's own sequence start at
  // the same point regardless.
  engine::Random::seed(seed);
  resetCalledOnce = false;  // a reset a moment ago (the tutorial switch) does not keep this one off
  resetPaths(0);
  isTutorialPathAdded = false;
  templatesToLoad = 0;
  powerUpCounter = MAX_POWER_UP_COUNTER - pathCount;
  AddPieces();
  engine::Random::seed(seed);  // the run draws from its seed, as before
}

// The new road begins 30 behind the player, so there is ground underfoot: at 1250 the first blank
// is laid at 1220.
void GameScript::replacePathsForPowers() { resetPaths(static_cast<float>(P::playerZ - 30)); }

void GameScript::replacePathsForTutorial() { resetPaths(0); }

void GameScript::ResetEntireGame() {
  resetEntireGame = false;
  gameStarted = false;
  AnimTriggers::tutorialComplete = false;
  if (ChasingEnemyAI* chaser = ChasingEnemyAI::chasingEnemyAI) {
    // The chaser is destroyed at once and its static pointer cleared by hand, so later code this
    // frame finds null rather than a dead object.
    chaser->gameObject().scene().destroyImmediate(&chaser->gameObject());
    ChasingEnemyAI::chasingEnemyAI = nullptr;
  }
  currentLevel = 0;
  speedFactor = applySpeedFactor[0];
  resetPaths(0);
  P::callResetGameVariables = true;
  CameraScript::restartCamera = true;
  // With cameraSet off, UpdateLevelAndSpeed() holds the level clock at zero until the camera is
  // set again.
  CameraScript::cameraSet = false;
  GuiButtonManager::pausedDueToCollisionWithTutorial = false;
  if (BegningTutorialScript::begningTutorial) show(BegningTutorialScript::begningTutorial->gameObject(), false);
  if (tutorialPath) {
    tutorialPath->activated = false;
    show(tutorialPath->gameObject(), false);
  }
}

// ---- the start of the run proper ---------------------------------------------------------

void GameScript::SetNewGameVariables() {
  AnimTriggers::tutorialComplete = false;
  AnimTriggers::currenTutorialState = "TutorialColliderRight";
  P::resetInput = true;
  currentDistanceTravelled = 0;
  currentRunningScore = 0;
  currentCoinsCollected = 0;
  currentEnemiesHit = 0;
  currentDiamondsCollected = 0;
  startTime = engine::Time::time();
  // The 20 s without a lane change count from here, not from the menu the run was started on.
  MissionsPack::mission4_LastTurnTime = static_cast<float>(startTime);
  // Lets the first glider flight of the new run lay its own coin trail.
  coinsAdded = false;
  if (UIManagerScript::uiManagerScript) UIManagerScript::uiManagerScript->setGuiScreen();
  if (const engine::WallClock* wc = engine::WallClock::current())
    GuiButtonManager::currentTimeForPause = wc->seconds() + 60 * wc->minutes();
  P::wasRestarted = false;
  currentLevel = 0;
  speedFactor = applySpeedFactor[0];
  // Passed or owed pieces counted before the start are dropped, so they do not change the road of
  // the new run.
  templatesToUnload = templatesToLoad = 0;
  if (isTutorialOn) {
    P::hidePowerButtons = true;
    if (BegningTutorialScript* t = BegningTutorialScript::begningTutorial) {
      show(t->gameObject(), true);
      t->deActivateAllBool = false;
      t->deActivateAll();
    }
  }
}

}  // namespace velmora
