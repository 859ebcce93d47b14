// Editing a one-line text field at its caret: moves, insertions, deletions over UTF-8,
// select-all, paste, the length limit and the Enter / Escape handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UITextField.h"

namespace {

using Key = engine::UITextField::Key;

struct Edit {
  const char* name;
  std::string start;
  std::vector<Key> keys;
  std::string typed;  // inserted after the keys
  std::string text;   // expected text
  size_t caret;       // expected caret (bytes)
};

// "\xc3\xb1" is one two-byte character.
TEST(TextField, EditingKeysWorkAtTheCaret) {
  const Edit cases[] = {
      {"typing appends at the end", "ab", {}, "c", "abc", 3},
      {"Home then typing prepends", "bc", {Key::Home}, "a", "abc", 1},
      {"Left moves back one character", "ac", {Key::Left}, "b", "abc", 2},
      {"Left over a two-byte character", "a\xc3\xb1", {Key::Left}, "x", "ax\xc3\xb1", 2},
      {"Right at the end stays", "ab", {Key::Right}, "c", "abc", 3},
      {"End after Home", "ab", {Key::Home, Key::End}, "c", "abc", 3},
      {"Backspace takes the character before the caret", "abc", {Key::Left, Key::Backspace}, "", "ac", 1},
      {"Backspace takes a whole UTF-8 sequence", "a\xc3\xb1", {Key::Backspace}, "", "a", 1},
      {"Backspace at the start does nothing", "ab", {Key::Home, Key::Backspace}, "", "ab", 0},
      {"Delete takes the character after the caret", "abc", {Key::Home, Key::Delete}, "", "bc", 0},
      {"Delete at the end does nothing", "ab", {Key::Delete}, "", "ab", 2},
      {"select all then typing replaces", "old@mail.com", {Key::SelectAll}, "n", "n", 1},
      {"select all then Backspace empties", "old", {Key::SelectAll, Key::Backspace}, "", "", 0},
      {"select all then Left keeps the text, caret at the start", "abc", {Key::SelectAll, Key::Left}, "x", "xabc", 1},
      {"select all then End keeps the text", "abc", {Key::SelectAll, Key::End}, "d", "abcd", 4},
      {"select all on an empty field selects nothing", "", {Key::SelectAll}, "a", "a", 1},
  };
  for (const Edit& c : cases) {
    SCOPED_TRACE(c.name);
    engine::UITextField f;
    f.text = c.start;
    for (Key k : c.keys) f.key(k);
    if (!c.typed.empty()) {
      EXPECT_TRUE(f.insert(c.typed));
    }
    EXPECT_EQ(f.text, c.text);
    EXPECT_EQ(f.caret(), c.caret);
  }
}

TEST(TextField, TextSetFromOutsideKeepsTheCaretInside) {
  engine::UITextField f;
  f.text = "a long address";
  f.key(Key::End);
  f.text = "a\xc3\xb1";  // shorter, from the page's code
  EXPECT_EQ(f.caret(), 3u);
  EXPECT_TRUE(f.insert("z"));
  EXPECT_EQ(f.text, "a\xc3\xb1z");
  // Focusing puts the caret at the end.
  f.key(Key::Home);
  f.setFocused(true);
  EXPECT_EQ(f.caret(), f.text.size());
  f.setFocused(false);
  EXPECT_FALSE(f.allSelected);
}

TEST(TextField, PasteTakesTheFirstLineAndRefusesWhatTypingRefuses) {
  engine::UITextField f;
  EXPECT_TRUE(f.paste("  me@example.com\r\nsecond line"));
  EXPECT_EQ(f.text, "me@example.com");

  engine::UITextField g;
  EXPECT_TRUE(g.paste("\tme@ex.org \n"));
  EXPECT_EQ(g.text, "me@ex.org");
  EXPECT_FALSE(g.paste("a\tb"));   // a tab inside is a control character
  EXPECT_FALSE(g.paste("\xff"));   // not UTF-8
  EXPECT_EQ(g.text, "me@ex.org");
  // Over the limit: refused whole, nothing half-pasted.
  g.maxLength = 12;
  EXPECT_FALSE(g.paste("abcd"));
  EXPECT_EQ(g.text, "me@ex.org");
  // Replacing a selection counts only what stays.
  g.selectAll();
  EXPECT_TRUE(g.paste("abcdefghijkl"));
  EXPECT_EQ(g.text, "abcdefghijkl");
}

TEST(TextField, EnterAndEscapeRunTheirHandlers) {
  engine::UITextField f;
  int submits = 0, cancels = 0;
  f.onSubmit.push_back([&] { ++submits; });
  f.onCancel.push_back([&] { ++cancels; });
  f.text = "a@b.cd";
  f.key(Key::Enter);
  f.key(Key::Escape);
  f.key(Key::Enter);
  EXPECT_EQ(submits, 2);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(f.text, "a@b.cd");
}

}  // namespace
