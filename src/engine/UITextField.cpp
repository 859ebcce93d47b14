#include "engine/UITextField.h"

#include <algorithm>

#include "engine/Level.h"
#include "engine/Registry.h"

namespace engine {

VELMORA_COMPONENT(UITextField);

// A friend of the field class, which is what lets it take the address of the private focused_.
struct UITextFieldStatics {
  static bool registerReset() { return Registry::registerReset(&UITextField::focused_); }
};
static const bool kFocusedReset = UITextFieldStatics::registerReset();

namespace {

// Length of the UTF-8 sequence starting with byte b, or 0 when b cannot start one.
size_t sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  // 80 to BF only continue a sequence, and C0 and C1 could only begin overlong forms, so they all
  // end up at 0.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = sequenceLength(b);
    // The length test comes before the continuation bytes are read, so a sequence cut off at the
    // end is refused without reading past it.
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
  placeholder = cfg.str("placeholder", placeholder);
  // Room for the longest text and a hint, and for running the handlers: typing, a hint set
  // from outside and Enter allocate nothing.
  text.reserve(static_cast<size_t>(std::max(maxLength, 0)));
  placeholder.reserve(64);
  running_.reserve(4);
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
  // Repeating the current state returns here, so the hook is not called again.
  if (on == focused && (!on || focused_ == this)) return;
  if (on) {
    // The old holder's flag is cleared directly, not through setFocused(false), so the hook sees
    // one true and no false in between.
    if (focused_ && focused_ != this) focused_->focused = false;
    focused = true;
    focused_ = this;
    caret_ = std::string::npos;
  } else {
    focused = false;
    allSelected = false;
    if (focused_ == this) focused_ = nullptr;
  }
  if (focusHook) focusHook(focused_ != nullptr);
}

size_t UITextField::caret() const {
  // npos becomes the end of the text. An offset inside a character moves back to its start: in a
  // two-byte "é", 1 becomes 0.
  size_t c = std::min(caret_, text.size());
  while (c > 0 && c < text.size() && (static_cast<unsigned char>(text[c]) & 0xC0) == 0x80) --c;
  return c;
}

bool UITextField::replaceSelection() {
  if (!allSelected) return false;
  allSelected = false;
  text.clear();
  caret_ = 0;
  return true;
}

bool UITextField::insert(std::string_view utf8) {
  if (utf8.empty()) return true;
  if (!validUtf8(utf8)) return false;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  // Selected text is about to go, so it doesn't count. With maxLength 10 and 8 bytes present, 3
  // more are refused, but fit when all is selected. Testing before replaceSelection leaves a
  // refused edit without effect.
  const size_t kept = allSelected ? 0 : text.size();
  if (kept + utf8.size() > static_cast<size_t>(maxLength)) return false;
  replaceSelection();
  const size_t at = caret();
  text.insert(at, utf8);
  caret_ = at + utf8.size();
  return true;
}

bool UITextField::paste(std::string_view utf8) {
  // Without a line break, find_first_of gives npos and substr keeps everything.
  utf8 = utf8.substr(0, utf8.find_first_of("\r\n"));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!utf8.empty() && blank(utf8.front())) utf8.remove_prefix(1);
  while (!utf8.empty() && blank(utf8.back())) utf8.remove_suffix(1);
  return insert(utf8);
}

void UITextField::key(Key k) {
  const size_t at = caret();
  auto prev = [&](size_t i) {
    if (i == 0) return i;
    --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
  };
  auto next = [&](size_t i) {
    if (i >= text.size()) return text.size();
    return i + std::max<size_t>(1, sequenceLength(static_cast<unsigned char>(text[i])));
  };
  // Moving the caret drops the selection, at the end of the text for a move right or End.
  const bool sel = allSelected;
  if (k != Key::SelectAll && k != Key::Backspace && k != Key::Delete) allSelected = false;
  switch (k) {
    case Key::Left: caret_ = sel ? 0 : prev(at); break;
    case Key::Right: caret_ = sel ? text.size() : next(at); break;
    case Key::Home: caret_ = 0; break;
    case Key::End: caret_ = text.size(); break;
    case Key::Backspace:
      if (replaceSelection()) break;
      if (at > 0) {
        size_t p = prev(at);
        text.erase(p, at - p);
        caret_ = p;
      }
      break;
    case Key::Delete:
      if (replaceSelection()) break;
      if (at < text.size()) text.erase(at, next(at) - at);
      caret_ = at;
      break;
    case Key::SelectAll: selectAll(); break;
    case Key::Enter: runHandlers(onSubmit); break;
    case Key::Escape: runHandlers(onCancel); break;
  }
}

void UITextField::runHandlers(const std::vector<std::function<void()>>& handlers) {
  // A handler may change the list, so they run from a copy; the copy's room is kept, and a
  // handler that captures a pointer or two is copied without allocating.
  running_.assign(handlers.begin(), handlers.end());
  for (auto& h : running_)
    if (h) h();
  running_.clear();
}

}  // namespace engine
