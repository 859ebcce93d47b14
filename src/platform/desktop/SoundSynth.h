#pragma once
// Every sound the game plays is synthesised here from its name, at start-up: the music loop,
// pick-up chimes, vehicle passes, hits and so on. Keywords in the name choose the recipe
// ("music", "coin", "magnet", "pass1".."pass4", "punch", "jump", ...); a name that matches
// none gets a short neutral blip. The same name always gives the same samples.
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Mono samples in [-1, 1] at `rate` samples per second.
std::vector<float> synthesize(std::string_view name, int rate);

// Names of the sounds that the game data refers to: "clip" of every "audio" entry and every
// string (or list of strings) under a key naming a sound or clip, in data/levels/*.json.
std::vector<std::string> soundNamesInData(const std::string& dataDir);

}  // namespace desktop
