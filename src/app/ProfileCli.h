#pragma once
// `velmora profile ...`: look at and edit the persisted profile from the command line.
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

// `args` are the words after "profile": {"dump"}, {"set", [--string,] KEY, VALUE} or
// {"reset", [--yes]}. Returns the exit code: 0 done, 1 failed or declined, 2 usage error.
int runProfileCommand(const std::vector<std::string>& args, const std::string& profilePath, std::istream& in,
                      std::ostream& out, std::ostream& err);

}  // namespace app
