#pragma once
// Where a program finds its read-only data when the command line names none, so that the same
// binary runs from the build folder and from an installation in any prefix, from any directory.
#include <string>

namespace shared {

// The folder of the running program (from /proc/self/exe); empty if it cannot be read.
std::string programDir();

// In order: the environment variable `envVar` when set and not empty; PROGRAM/../share/`name`
// or PROGRAM/../share/games/`name` when it is a directory (an installation: PREFIX/bin/prog
// beside PREFIX/share/name, or Debian's /usr/games/prog beside /usr/share/games/name); else
// `buildTreeDir` (the source tree's folder, for a program run from its build folder).
std::string defaultDataDir(const char* envVar, const char* name, const std::string& buildTreeDir);

}  // namespace shared
