#pragma once
// A one-line text entry: a label whose text the platform edits while the field has the focus.
// At most one field has the focus; the backend that owns the keyboard is told when the focus
// comes and goes (through focusHook) and feeds typed text and editing keys to the focused field.
// Editing happens at a caret (a byte offset at a character boundary); "select all" marks the
// whole text, which the next typed text, paste or deletion replaces.
#include <functional>
#include <string_view>
#include <vector>

#include "engine/UI.h"

namespace engine {

class UITextField : public UILabel {
 public:
  enum class Key { Left, Right, Home, End, Backspace, Delete, SelectAll, Enter, Escape };

  bool focused = false;
  int maxLength = 254;      // in bytes of UTF-8; typing that would pass it is refused whole
  std::string placeholder;  // shown greyed while the text is empty
  bool allSelected = false;
  std::vector<std::function<void()>> onSubmit, onCancel;  // Enter, Escape

  ~UITextField() override;
  void configure(const ComponentConfig& cfg) override;
  void onDestroy() override;

  void setFocused(bool on);
  // Inserts typed text at the caret (replacing a selection): false (and no change) for
  // invalid UTF-8, control characters or text that would pass maxLength.
  bool insert(std::string_view utf8);
  // Pasted text: its first line, without surrounding blanks, inserted as typed text.
  bool paste(std::string_view utf8);
  // Removes the character before the caret (or the selection).
  void backspace() { key(Key::Backspace); }
  void selectAll() { allSelected = !text.empty(); }
  void key(Key k);
  // The caret, kept inside the text and on a character boundary even after the text was set
  // from outside.
  size_t caret() const;

  static UITextField* focusedField() { return focused_; }
  // Set by the platform backend that has a keyboard: called with true when a field takes the
  // focus and with false when no field has it any more. A plain pointer so that it is set
  // before any dynamic initialisation runs.
  static inline void (*focusHook)(bool) = nullptr;

 private:
  bool replaceSelection();
  void runHandlers(const std::vector<std::function<void()>>& handlers);
  size_t caret_ = std::string::npos;  // npos: at the end
  std::vector<std::function<void()>> running_;
  static inline UITextField* focused_ = nullptr;
  friend struct UITextFieldStatics;
};

}  // namespace engine
