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

void backspace() {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_BACKSPACE;
  SDL_PushEvent(&e);
}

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

}  // namespace
