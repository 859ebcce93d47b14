#pragma once
// A one-line text entry: a label whose text the platform edits while the field has the focus.
// At most one field has the focus; the backend that owns the keyboard is told when the focus
// comes and goes (through focusHook) and feeds typed text to the focused field.
#include <string_view>

#include "engine/UI.h"

namespace engine {

class UITextField : public UILabel {
 public:
  bool focused = false;
  int maxLength = 254;  // in bytes of UTF-8; typing that would pass it is refused whole

  ~UITextField() override;
  void configure(const ComponentConfig& cfg) override;
  void onDestroy() override;

  void setFocused(bool on);
  // Appends typed text: false (and no change) for invalid UTF-8, control characters or text
  // that would pass maxLength.
  bool insert(std::string_view utf8);
  // Removes the last character (a whole UTF-8 sequence).
  void backspace();

  static UITextField* focusedField() { return focused_; }
  // Set by the platform backend that has a keyboard: called with true when a field takes the
  // focus and with false when no field has it any more. A plain pointer so that it is set
  // before any dynamic initialisation runs.
  static inline void (*focusHook)(bool) = nullptr;

 private:
  static inline UITextField* focused_ = nullptr;
  friend struct UITextFieldStatics;
};

}  // namespace engine
