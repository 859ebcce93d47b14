/*
 * Builds the long part of the help text and hands out the fallback data folder. printHelpDetails
 * writes to the given stream in a fixed order: the constant text of options and commands, a
 * settings list made on the spot from the JSON table in the data folder, then the constant text of
 * files and environment. The table is read at every call, so the list follows the folder the
 * caller passes. The options are not parsed here, so a changed option has to be changed in this
 * text by hand too.
 */
#include "app/Help.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "shared/DataDir.h"

namespace app {

// The search itself is done by the shared function; only the variable's name, the folder's name
// and the last fallback are given here. The Environment text below spells out the same order and
// has to change with it.
std::string defaultDataDir() { return shared::defaultDataDir("VELMORA_DATA", "velmora", VELMORA_DATA_DIR); }

namespace {

// Continuation lines are indented by 24 spaces against the two of an entry, which is how the
// manual's generator knows that they belong to the entry above. A term too long for that column,
// such as "--screenshot FILE.png", still needs two spaces after it, since a single one does not
// end a term.
const char* const kOptions =
    "Options:\n"
    "  --help, -h            print this help and exit\n"
    "  --headless            run the game without a window or sound, as fast as it goes (the simulator)\n"
    "  --screenshot FILE.png  draw the game offscreen and save the frame after --frames N as a PNG\n"
    "  --frames N            number of frames to run (simulator, screenshot); the window runs until closed\n"
    "  --seed N              seed of the street's random layout (simulator default 1; the window\n"
    "                        draws a fresh one at every start and run unless given)\n"
    "  --level 0|1           level to start: 0 the disclaimer (default), 1 the main menu\n"
    "  --script FILE         commands to play, one a line: \"at FRAME COMMAND ...\" (see the README)\n"
    "  --record FILE         write the session's input as a script that replays it\n"
    "  --trace F,...         print one JSON object a line after every frame with the named\n"
    "                        Class.field values; an unknown name lists the known ones\n"
    "  --log FILE            write the game's log lines to FILE (simulator)\n"
    "  --profile PATH        keep the profile in PATH instead of the default file\n"
    "  --memory-profile      keep the profile in memory only (nothing is read or written)\n"
    "  --setting KEY=VALUE   override one setting for this run (see Settings); may be repeated\n"
    "  --size WxH            window size at start, 64 to 8192 pixels a side\n"
    "  --data DIR            read the game data from DIR instead of the default folder\n"
    "  --ghost FILE          every run races the replay FILE's runner, drawn see-through beside the\n"
    "                        player with the lead in the HUD; a normal run plays the replay's street,\n"
    "                        a daily run (--daily) needs a replay of that day (simulator and window)\n"
    "  --ghost-worker FILE [--data DIR]  (internal) play the replay FILE headless and write its\n"
    "                        runner's steps to standard output: the ghost's world\n"
    "\n"
    "Commands:\n"
    "  data check [--data DIR]  validate all game data; every problem is named by file and entry\n"
    "  profile dump          print the whole profile as JSON\n"
    "  profile set [--string] KEY VALUE  set one profile value: a decimal is stored as a number,\n"
    "                        anything else (or any value after --string) as text; -- ends the options\n"
    "  profile reset [--yes]  erase the profile (asks first unless --yes)\n"
    "\n";

// These paths are plain text, so a file that moves needs its entry edited here as well.
const char* const kFilesAndEnvironment =
    "Files:\n"
    "  $XDG_DATA_HOME/velmora/profile.db  the player's profile (default ~/.local/share/velmora/profile.db);\n"
    "                        a file that is not a valid profile is moved aside as\n"
    "                        profile.db.corrupt-DATE-TIME, and profile.db.lock keeps a second game out\n"
    "  $XDG_CONFIG_HOME/velmora/settings.json  the player's settings, a JSON object of key: value\n"
    "                        (default ~/.config/velmora/settings.json)\n"
    "  $XDG_STATE_HOME/velmora/analytics.jsonl  every analytics event of the window's sessions\n"
    "                        (default ~/.local/state/velmora/analytics.jsonl)\n"
    "  $XDG_CACHE_HOME/velmora/checked-pieces  digests of track pieces already proved runnable\n"
    "                        (default ~/.cache/velmora/checked-pieces; may be deleted)\n"
    "  $XDG_CACHE_HOME/velmora/gl-programs/  the window's shader programs as the GL driver built\n"
    "                        them, so that a launch need not compile them (may be deleted)\n"
    "  DATA/settings.json    the settings' defaults, in the data folder with levels/, track/ and clips/\n"
    "\n"
    "Environment:\n"
    "  VELMORA_DATA          the data folder when --data is not given; without either the game uses\n"
    "                        ../share/velmora or ../share/games/velmora beside its own program,\n"
    "                        else the source tree's data/\n"
    "  XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME  base folders of the files\n"
    "                        above; HOME when they are not set\n"
    "  SDL_VIDEODRIVER, SDL_AUDIODRIVER  SDL's video and sound drivers (offscreen and dummy draw\n"
    "                        and play with no display or sound device)\n"
    "  VELMORA_FIRST_FRAME_FD  a descriptor the window writes one byte to once its first frame is\n"
    "                        on screen (for timing launches)\n";

}  // namespace

void printHelpDetails(std::ostream& o, const std::string& dataDir) {
  o << "\n" << kOptions;
  o << "Settings (defaults in DATA/settings.json; override in the settings file or with --setting KEY=VALUE):\n";
  std::ifstream in(dataDir + "/settings.json");
  // With the last argument false a parse error throws nothing and gives a discarded value, which
  // is not an object. A missing file and broken JSON therefore both end in the notice below.
  const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
  if (!table.is_object()) {
    o << "  (the settings cannot be listed: " << dataDir << "/settings.json is missing or broken)\n";
  } else {
    // The library keeps an object's keys sorted, so the list is alphabetical whatever the order in
    // the file.
    for (const auto& [key, e] : table.items()) {
      // value() below throws on anything but an object.
      if (!e.is_object()) continue;
      std::string line = "  " + key;
      // Pads to column 24 but leaves two spaces at least: a line of 7 characters grows to 24, one
      // of 27 to 29.
      line.resize(std::max<size_t>(line.size() + 2, 24), ' ');
      // dump() prints the default as JSON, so text appears in quotes and an entry without "value"
      // shows null.
      o << line << e.value("help", std::string()) << " (default: " << e.value("value", nlohmann::json()).dump()
        << ")\n";
    }
  }
  o << "\n" << kFilesAndEnvironment;
}

}  // namespace app
