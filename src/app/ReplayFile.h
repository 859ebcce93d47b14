#pragma once
// A replay: what decides a session of the game and every input it took, frame by frame, in a
// small binary file (the layout is in the README). The game's steps are fixed and its streets
// come from a seed, so playing the inputs again from the same start gives the same run; the
// file is what a player keeps, watches and sends to the score server to have a run verified.
//
// The file is read from untrusted hands (a server takes it from anyone): the reader returns a
// result for every step, checks each length and count against what is left before using it,
// and turns anything damaged or hostile into a named error, never a crash or a long loop.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Simulator.h"
#include "platform/Platform.h"

namespace app::replay {

// Raise when the rules of play change in code: an old replay then says why it cannot be played.
inline constexpr const char* kGameVersion = "1.0.0";
inline constexpr uint16_t kFormatVersion = 1;
inline constexpr char kMagic[8] = {'V', 'L', 'M', 'R', 'P', 'L', 'Y', '\x1a'};

// Bounds of what the reader accepts, whoever wrote the file.
struct Limits {
  size_t maxBytes = 4u << 20;            // whole file
  uint32_t maxFrames = 60u * 60u * 120u;  // two hours of steps
  size_t maxCommands = 1u << 20;
  // Inputs in any one second of play; a person's fingers (and a dragged mouse) stay far below.
  uint32_t maxPerSecond = 240;
};

struct Header {
  std::string gameVersion = kGameVersion;
  uint64_t dataDigest = 0;
  uint8_t bootLevel = 0;  // the level the session started on
  uint64_t seed = 1;      // the seed at boot
  uint16_t screenWidth = 540, screenHeight = 960;
  float dpi = 0;
  double wallClockStart = 12 * 3600.0;  // seconds into the day the game's wall clock read at boot
  // The profile at boot: character, upgrade levels, items, tutorial, mission pack, sound...
  // (the e-mail address and the device id are left out: they decide nothing and are private).
  std::vector<platform::ProfileStore::Entry> profile;
};

// How the session's last run ended, and its figures as the game showed them.
struct RunEnd {
  enum class How : uint8_t { Results = 0, Left = 1 };
  uint32_t runStart = 0;  // the frame the run began
  uint32_t endFrame = 0;  // the frame its results came (or it was left)
  How how = How::Results;
  int32_t score = 0;  // the base score, as the score post sends it
  int32_t total = 0, coins = 0, diamonds = 0, distance = 0;
};

struct Replay {
  Header header;
  std::vector<ScriptCommand> inputs;  // by frame, as the simulator's script gives them
  std::optional<uint32_t> runStart;   // where the last run began, once it has
  std::optional<RunEnd> end;          // absent: the session stopped before its run ended
};

enum class ReadError {
  None,
  NotAReplay,   // wrong magic
  Version,      // a format this build does not read
  Truncated,    // the file stops inside a piece
  Damaged,      // a piece's checksum or contents are wrong
  TooLarge,     // past a limit
};
const char* errorName(ReadError e);

struct ReadResult {
  bool ok = false;
  size_t bytesRead = 0;  // up to the last whole piece
  bool header = false;   // the header was read whole (what follows it may still be cut short)
  ReadError error = ReadError::None;
  std::string reason;
};

// Reads a whole file's bytes. On failure `out` holds what came before the fault (a run cut off
// by a crash can still be watched up to its last whole second).
ReadResult read(const uint8_t* data, size_t size, Replay& out, const Limits& limits = {});
ReadResult readFile(const std::string& path, Replay& out, const Limits& limits = {});

// ---- Writing, in pieces: a header, inputs as they come, the run's start and end. -------------
std::string encodeStart(const Header& h);           // magic, version and the header piece
std::string encodeInputs(const std::vector<ScriptCommand>& cmds, long& lastFrame);  // one piece
std::string encodeRunStart(uint32_t frame);
std::string encodeEnd(const RunEnd& e);
std::string encode(const Replay& r);  // the whole file

// A digest of the game data that decides play (levels, pieces, clips, settings), so that a
// replay made on other data says so instead of playing another street.
uint64_t dataDigest(const std::string& dataDir);

uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0);

}  // namespace app::replay
