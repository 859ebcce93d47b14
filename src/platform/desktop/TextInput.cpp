// Keyboard text for the focused text field. The window's own event handling is left as it is:
// an event watch sees the same events as they are queued, on the main thread, and takes only
// typed text and Backspace while a field has the focus.
#include <SDL.h>

#include "engine/UITextField.h"

namespace desktop {
namespace {

int watchText(void* /*userdata*/, SDL_Event* e) {
  engine::UITextField* field = engine::UITextField::focusedField();
  if (!field) return 1;
  if (e->type == SDL_TEXTINPUT) field->insert(e->text.text);
  else if (e->type == SDL_KEYDOWN && e->key.keysym.sym == SDLK_BACKSPACE) field->backspace();
  return 1;
}

void focusChanged(bool anyFocused) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;  // no window: nothing to type with
  SDL_DelEventWatch(watchText, nullptr);
  if (anyFocused) {
    SDL_AddEventWatch(watchText, nullptr);
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

const bool kHooked = [] {
  engine::UITextField::focusHook = focusChanged;
  return true;
}();

}  // namespace
}  // namespace desktop
