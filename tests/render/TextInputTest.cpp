// Typing into the focused text field on the desktop: text and Backspace reach the field only
// while it has the focus.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/UITextField.h"

namespace {

void typeText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void keyDown(SDL_Keycode k, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = k;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  SDL_PushEvent(&e);
}

void backspace() { keyDown(SDLK_BACKSPACE); }

TEST(DesktopTextInput, TheFocusedFieldTakesTypedTextAndBackspace) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // SDL stays up until the process ends, as for the other desktop tests.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  ASSERT_NE(engine::UITextField::focusHook, nullptr) << "the desktop backend hooks the text field's focus";

  engine::UITextField field;
  field.text = "ab";
  typeText("x");
  EXPECT_EQ(field.text, "ab");  // no focus, no typing

  field.setFocused(true);
  EXPECT_TRUE(SDL_IsTextInputActive());
  typeText("c@d");
  typeText("\xc3\xb1");
  EXPECT_EQ(field.text, "abc@d\xc3\xb1");
  backspace();
  backspace();
  EXPECT_EQ(field.text, "abc@");

  field.setFocused(false);
  typeText("z");
  backspace();
  EXPECT_EQ(field.text, "abc@");
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// The editing keys of the e-mail form: Ctrl+A, Ctrl+V, Home / End, Delete, Backspace held
// (its repeats), Enter.
TEST(DesktopTextInput, EditingKeysReachTheFocusedField) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  engine::UITextField field;
  int submitted = 0;
  field.onSubmit.push_back([&] { ++submitted; });
  field.text = "You can type here";
  field.setFocused(true);
  keyDown(SDLK_a, KMOD_LCTRL);
  typeText("me@exmple.com");
  EXPECT_EQ(field.text, "me@exmple.com");
  keyDown(SDLK_HOME);
  keyDown(SDLK_DELETE);
  keyDown(SDLK_DELETE);
  typeText("you");
  keyDown(SDLK_END);
  for (int i = 0; i < 4; ++i) keyDown(SDLK_BACKSPACE, KMOD_NONE, i > 0);  // held: the first press and repeats
  typeText(".org");
  EXPECT_EQ(field.text, "you@exmple.org");
  keyDown(SDLK_a);  // a plain "a" is typed text, not select-all
  EXPECT_FALSE(field.allSelected);

  ASSERT_EQ(SDL_SetClipboardText("pasted@mail.net\nrest"), 0) << SDL_GetError();
  keyDown(SDLK_a, KMOD_RCTRL);
  keyDown(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(field.text, "pasted@mail.net");
  keyDown(SDLK_RETURN);
  keyDown(SDLK_KP_ENTER);
  EXPECT_EQ(submitted, 2);
  field.setFocused(false);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
