#pragma once
// The game's `--help` text. Its layout is read by tools/manpage.cmake to make velmora(6), so the
// manual and `--help` cannot disagree: a line "Heading:" at the left starts a section, a line
// "  TERM  text" (two spaces in front, two or more after the term) is an entry, deeper-indented
// lines continue it, other lines at the left are paragraphs.
#include <ostream>
#include <string>

namespace app {

// The data folder used when --data is not given (VELMORA_DATA, then an installation's, then
// the source tree's).
std::string defaultDataDir();

// Everything after the usage lines: options, commands, settings (read from DATA/settings.json),
// files and environment.
void printHelpDetails(std::ostream& o, const std::string& dataDir);

}  // namespace app
