#pragma once
// The headless simulator: runs the game without a display from a script of timed input and
// prints a trace of named fields after every frame, one JSON object a line.
#include <iosfwd>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Input.h"
#include "engine/Registry.h"

namespace app {

struct ScriptCommand {
  long frame = 0;
  std::string verb;  // press back swipe touch tilt click set call focus wallclock
  std::vector<std::string> args;
  int line = 0;
  std::string text;  // the line as written, for --record
};

// Parses a script; false with "line N: reason" on the first malformed line.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& out, std::string& err);
// Reads and parses the script file at `path` (a regular file only); false with the path and why.
bool loadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& err);
// Checks trace field names; false with the unknown name and the known ones.
bool parseTraceFields(const std::string& csv, std::vector<std::string>& out, std::string& err);

// Applies the commands due at one frame to the input layer and the game (before the step).
class ScriptPlayer {
 public:
  explicit ScriptPlayer(std::vector<ScriptCommand> cmds) : cmds_(std::move(cmds)) {}
  // False with a message when a command cannot be carried out (a button that is not there).
  bool apply(long frame, engine::Engine& eng, platform::ScriptedWallClock* clock, std::string& err,
             std::vector<std::string>* recorded);

 private:
  std::vector<ScriptCommand> cmds_;
  struct PendingTouch {
    long frame;
    engine::Vec2 pos;
    engine::TouchPhase phase;
  };
  std::vector<PendingTouch> touches_;
};

std::string traceLine(long frame, const std::vector<std::string>& fields);
// The same line (without its newline) appended to out, from fields looked up once.
struct TraceField {
  std::string name;
  const engine::FieldAccess* access;
};
std::vector<TraceField> traceFields(const std::vector<std::string>& names);
void appendTraceLine(std::string& out, long frame, const std::vector<TraceField>& fields);

int runHeadless(const Options& o, std::ostream& out, std::ostream& err);

}  // namespace app
