#include "engine/UITextField.h"

#include "engine/Level.h"
#include "engine/Registry.h"

namespace engine {

VELMORA_COMPONENT(UITextField);

struct UITextFieldStatics {
  static bool registerReset() { return Registry::registerReset(&UITextField::focused_); }
};
static const bool kFocusedReset = UITextFieldStatics::registerReset();

namespace {

// Length of the UTF-8 sequence starting with byte b, or 0 when b cannot start one.
size_t sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = sequenceLength(b);
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (n == 3) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0)) return false;  // overlong, surrogate
    } else if (n == 4) {
      const auto c = static_cast<unsigned char>(s[i + 1]);
      if ((b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90)) return false;  // overlong, too large
    }
    i += n;
  }
  return true;
}

}  // namespace

void UITextField::configure(const ComponentConfig& cfg) {
  UILabel::configure(cfg);
  maxLength = cfg.integer("maxLength", maxLength, limits::kTextLength);
  if (maxLength <= 0) cfg.error("maxLength", "must be positive");
}

// A level that is unloaded drops its components without onDestroy: the focus must not outlive
// the field either way.
UITextField::~UITextField() {
  if (focused_ == this) setFocused(false);
}

void UITextField::onDestroy() {
  if (focused_ == this) setFocused(false);
}

void UITextField::setFocused(bool on) {
  if (on == focused && (!on || focused_ == this)) return;
  if (on) {
    if (focused_ && focused_ != this) focused_->focused = false;
    focused = true;
    focused_ = this;
  } else {
    focused = false;
    if (focused_ == this) focused_ = nullptr;
  }
  if (focusHook) focusHook(focused_ != nullptr);
}

bool UITextField::insert(std::string_view utf8) {
  if (utf8.empty()) return true;
  if (!validUtf8(utf8)) return false;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  if (text.size() + utf8.size() > static_cast<size_t>(maxLength)) return false;
  text.append(utf8);
  return true;
}

void UITextField::backspace() {
  if (text.empty()) return;
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  text.erase(i);
}

}  // namespace engine
