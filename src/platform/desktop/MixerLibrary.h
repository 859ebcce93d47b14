#pragma once
// SDL2_mixer, opened at run time rather than linked. The library and the sixty-odd codec and
// sound-server libraries it pulls in took a third of the program's launch; nothing in the first
// frame is heard, so the sound output opens it after that frame is on screen. Without the
// library the game runs silent.
#include <SDL_mixer.h>

#include <string>

namespace desktop {

// The few calls the sound output makes, as the library's own functions.
struct MixerLibrary {
  int (*openAudio)(int frequency, Uint16 format, int channels, int chunkSize) = nullptr;
  void (*closeAudio)() = nullptr;
  int (*querySpec)(int* frequency, Uint16* format, int* channels) = nullptr;
  int (*allocateChannels)(int count) = nullptr;
  Mix_Chunk* (*quickLoadRaw)(Uint8* mem, Uint32 len) = nullptr;
  void (*freeChunk)(Mix_Chunk* chunk) = nullptr;
  int (*volume)(int channel, int volume) = nullptr;
  int (*playing)(int channel) = nullptr;
  int (*playChannelTimed)(int channel, Mix_Chunk* chunk, int loops, int ticks) = nullptr;
  int (*haltChannel)(int channel) = nullptr;
};

// The library, loaded on the first call and kept for the program's life; null (with `why`
// saying what was missing) when it cannot be loaded.
const MixerLibrary* mixerLibrary(std::string& why);

}  // namespace desktop
