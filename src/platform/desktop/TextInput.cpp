// Keyboard text for the focused text field. The window's own event handling is left as it is:
// an event watch sees the same events as they are queued, on the main thread, and takes typed
// text and the editing keys while a field has the focus.
#include "platform/desktop/TextInput.h"

#include <SDL.h>

#include "engine/UITextField.h"

namespace desktop {
namespace {

using Key = engine::UITextField::Key;

// Escape pressed in a field cancels it; its release must not then act as the back key.
bool escapeTaken = false;

void editKey(engine::UITextField& field, const SDL_Keysym& k) {
  const bool ctrl = (k.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
  switch (k.sym) {
    case SDLK_BACKSPACE: field.key(Key::Backspace); break;  // held down, it repeats
    case SDLK_DELETE: field.key(Key::Delete); break;
    case SDLK_LEFT: field.key(Key::Left); break;
    case SDLK_RIGHT: field.key(Key::Right); break;
    case SDLK_HOME: field.key(Key::Home); break;
    case SDLK_END: field.key(Key::End); break;
    case SDLK_ESCAPE:
      escapeTaken = true;
      field.key(Key::Escape);
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: field.key(Key::Enter); break;
    case SDLK_a:
      if (ctrl) field.key(Key::SelectAll);
      break;
    case SDLK_v:
      if (ctrl) {
        if (char* clip = SDL_GetClipboardText()) {
          field.paste(clip);
          SDL_free(clip);
        }
      }
      break;
    default: break;
  }
}

int watchText(void* /*userdata*/, SDL_Event* e) {
  engine::UITextField* field = engine::UITextField::focusedField();
  if (!field) return 1;
  if (e->type == SDL_TEXTINPUT) field->insert(e->text.text);
  else if (e->type == SDL_KEYDOWN) editKey(*field, e->key.keysym);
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

}  // namespace

bool takeEscapeRelease() {
  const bool taken = escapeTaken;
  escapeTaken = false;
  return taken;
}

namespace {

const bool kHooked = [] {
  engine::UITextField::focusHook = focusChanged;
  return true;
}();

}  // namespace
}  // namespace desktop
