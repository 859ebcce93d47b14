#include "platform/desktop/MixerLibrary.h"

#include <dlfcn.h>

#include "platform/RuntimeLibrary.h"

namespace desktop {

namespace {

// The run-time name of the library the headers above describe (its major version in the name).
constexpr const char* kSoname = "libSDL2_mixer-2.0.so.0";

template <typename Fn>
bool bind(void* lib, const char* name, Fn& fn, std::string& why) {
  return platform::bindSymbol(lib, kSoname, name, fn, why);
}

struct Loaded {
  MixerLibrary lib;
  bool ok = false;
  std::string why;
  Loaded() {
    void* h = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = dlerror();
      why = e ? e : kSoname;
      return;
    }
    ok = bind(h, "Mix_OpenAudio", lib.openAudio, why) && bind(h, "Mix_CloseAudio", lib.closeAudio, why) &&
         bind(h, "Mix_QuerySpec", lib.querySpec, why) && bind(h, "Mix_AllocateChannels", lib.allocateChannels, why) &&
         bind(h, "Mix_QuickLoad_RAW", lib.quickLoadRaw, why) && bind(h, "Mix_FreeChunk", lib.freeChunk, why) &&
         bind(h, "Mix_Volume", lib.volume, why) && bind(h, "Mix_Playing", lib.playing, why) &&
         bind(h, "Mix_PlayChannelTimed", lib.playChannelTimed, why) &&
         bind(h, "Mix_HaltChannel", lib.haltChannel, why);
    if (!ok) dlclose(h);
  }
};

}  // namespace

const MixerLibrary* mixerLibrary(std::string& why) {
  static const Loaded loaded;  // once: a missing library is not looked for again
  why = loaded.why;
  return loaded.ok ? &loaded.lib : nullptr;
}

}  // namespace desktop
