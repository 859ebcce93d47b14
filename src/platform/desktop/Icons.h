#pragma once
// Pictures for the images that UI sprites and buttons name, drawn in code: the name's keywords
// pick a simple icon (coin, diamond, pause, play, sound on/off, star, lock, tick, cross, arrow,
// magnet, mask, bike, urn, fist, face, ...); any other name is a plain rounded panel, so that
// the widget's colour shows where the picture would be.
#include <cstdint>
#include <string_view>
#include <vector>

namespace desktop {

// RGBA, size x size pixels, rows from the top.
void renderIcon(std::string_view imageName, int size, std::vector<uint8_t>& rgba);

// True when the name maps to a drawn icon rather than the plain panel.
bool hasIcon(std::string_view imageName);
// True when the picture is drawn in white only (pause, play, sound, arrows...), so that it can
// be shown in any colour.
bool iconIsWhite(std::string_view imageName);

}  // namespace desktop
