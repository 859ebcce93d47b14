#pragma once
// What a ghost's worker tells the game, one text line at a time: first "g 1 SEED" once the
// replay's run has begun on street SEED, then one sample a run step, then "e" when the run is
// over. A sample is what drawing the runner needs and the distance for the lead:
//   s STEP DISTANCE X Y Z QW QX QY QZ MODEL CLIP CLIPTIME CLIPLENGTH SHOWN R G B
// Lines are short and bounded (kMaxLine): a longer or malformed one means a broken worker.
//
// Run steps: a run's steps are counted from the step in which it began (step 0) and count only
// the steps in which the run went on — the game clock ran and the save-me page was not up.
// A pause, the resume countdown and the time spent deciding on the save-me page are not run
// steps, on either side; so a ghost waits while its player is paused or choosing, and a ghost
// revived on its own save-me page goes on from where it stopped. The crash's fall counts.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace app::ghost {

constexpr size_t kMaxLine = 256;

struct Sample {
  long step = 0;
  int distance = 0;
  engine::Vec3 position{0, 0, 0};
  engine::Quat rotation{1, 0, 0, 0};
  std::string model, clip;  // "-" on the wire for none
  float clipTime = 0, clipLength = 0;
  bool shown = true;
  float r = 1, g = 1, b = 1;  // the runner's colour
};

std::string encodeSample(const Sample& s);  // with its newline
std::string encodeHello(uint64_t seed);
inline const char* kEndLine = "e\n";

// One line without its newline: false when it is none of the three kinds or malformed.
enum class LineKind { Hello, Sample, End };
struct Line {
  LineKind kind = LineKind::End;
  uint64_t seed = 0;
  Sample sample;
};
bool parseLine(const std::string& text, Line& out);

// The model that runs on the track: the one of the player's two that is shown (null before
// the game level is up). Both runners' places are read from it, so that the lead compares like
// with like.
const engine::GameObject* runnerModel();

// Counts the run steps of the session's runs after every game step (see above). Made (or
// reset) right after the game's boot, before its first step: a run may begin in that step.
class RunSteps {
 public:
  // After each step of the game; true when this step was a run step (the run's start included).
  bool afterFrame();
  // After a boot: the game's counts started again from nothing.
  void reset();
  bool inRun() const { return inRun_; }
  long step() const { return step_; }   // of the run in play (or the last one)
  bool started() const { return started_; }  // the run began in the last step
  bool ended() const { return ended_; }      // the run ended in the last step

 private:
  int starts_ = 0, finishes_ = 0;
  bool inRun_ = false, started_ = false, ended_ = false;
  long step_ = -1;
};

}  // namespace app::ghost
