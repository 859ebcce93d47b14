#pragma once
// The desktop game: a window, sound, input and the fixed 60-steps-a-second loop. With
// --screenshot it renders offscreen, writes a PNG after the given number of frames and exits.
#include "app/App.h"

namespace desktop {

int run(const app::Options& options);

class Renderer;
// Hands the ghost as the game last showed it (services/Ghost.h) to the renderer, before a draw.
void showGhost(Renderer& renderer);

}  // namespace desktop
