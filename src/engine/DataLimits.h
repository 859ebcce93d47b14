#pragma once
// The ranges of the numbers in the game data, in one place. Every number of every data file
// is finite and within ±kAnyNumber; the values that size loops, lists or durations have a
// narrower range of their own, checked where they are read. A value outside its range is a
// load error naming the file, the entry and the range, before the value is used.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

struct LoadErrors;

struct DataRange {
  double lo, hi;
  bool contains(double v) const { return v >= lo && v <= hi; }
  // "from LO to HI", for messages.
  std::string text() const;
};

namespace limits {
constexpr double kAnyNumber = 1e6;                  // positions, sizes, settings: world units, pixels, seconds
constexpr DataRange kRowLength{1, 100};             // track piece row, units along the road
constexpr DataRange kPieceLength{1, 5000};          // track piece, units along the road
constexpr DataRange kClipLength{0.001, 60};         // animation clip, seconds
constexpr DataRange kMoveClipLength{0.001, 5};      // the character's jump, roll and punch clips
constexpr DataRange kUnit{0, 1};                    // colours, volumes, fill amounts
constexpr DataRange kPathCount{3, 20};              // track pieces on the road at once
constexpr DataRange kWaitSeconds{0, 600};           // timers of the screens
constexpr DataRange kTextLength{1, 1000};           // characters of a text field
constexpr int kJsonDepth = 64;                      // arrays and objects inside each other
}  // namespace limits

// Parses JSON text (with comments when `comments`) whose arrays and objects nest at most
// kJsonDepth deep. A deeper document stops the parse where it passes the limit, so that
// neither the parser nor anything that walks the result later can exhaust the stack, and
// the document's size is no measure of it: 50,000 brackets fit in 100 KB. False with `why`
// ("not valid JSON: ...", "nested deeper than 64 levels ..."). Never throws.
bool parseJson(std::string_view text, nlohmann::json& out, std::string& why, bool comments = true);

// Reports every number in `j` that is not within ±kAnyNumber, by its path in the file
// ("objects[3].position[1]"). True when there is none.
bool checkDataNumbers(const nlohmann::json& j, const std::string& file, LoadErrors& errors);

}  // namespace engine
