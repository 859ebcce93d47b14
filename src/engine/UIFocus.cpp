#include "engine/UIFocus.h"

#include <cmath>
#include <limits>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/UI.h"
#include "engine/UITextField.h"

namespace engine {

namespace {
const UIMenuKeys* menusActive_ = nullptr;  // the live one, so that only it unsets the keys
}

VELMORA_COMPONENT(UIMenuKeys);

void UIMenuKeys::awake() {
  menusActive_ = this;
  UIFocus::menusActive = [] { return true; };
}

void UIMenuKeys::onDestroy() {
  if (menusActive_ != this) return;
  menusActive_ = nullptr;
  UIFocus::menusActive = nullptr;
}

namespace {

Vec2 centre(const UIButton* b) {
  ScreenRect r = b->screenRect(Input::screenWidth(), Input::screenHeight());
  return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

const bool kTraced = [] {
  Registry::fields()["UI.focusedButton"] =
      FieldAccess{[] { return Json(UIFocus::focusedName()); }, [](const std::string&, std::string& err) {
                    err = "the focus moves with the navigation keys, not by setting it";
                    return false;
                  }};
  return true;
}();

}  // namespace

bool UIFocus::active() {
  if (UITextField::focusedField()) return false;  // the field's own keys (caret, OK, cancel)
  if (Overlay::covers && Overlay::scene) return true;
  return menusActive && menusActive();
}

std::vector<UIButton*> UIFocus::candidates(const Scene& scene) {
  std::vector<UIButton*> out;
  const float W = Input::screenWidth(), H = Input::screenHeight();
  auto consider = [&](const Scene& s) {
    for (UIButton* b : s.findAll<UIButton>()) {
      if (!b->pressable() || b->effectiveAlpha() <= 0.002f) continue;
      Vec2 c = centre(b);
      if (c.x < 0 || c.x > W || c.y < 0 || c.y > H) continue;
      // The same rule a click follows: the button must be the one the pointer would press there.
      if (UI::hitTest(scene, c, W, H) != b) continue;
      out.push_back(b);
    }
  };
  if (Overlay::scene && Overlay::scene != &scene && Overlay::covers) consider(*Overlay::scene);
  else consider(scene);
  return out;
}

UIButton* UIFocus::pickDefault(const std::vector<UIButton*>& c) {
  UIButton* best = nullptr;
  float bestArea = -1;
  Vec2 bestC{0, 0};
  for (UIButton* b : c) {
    if (b->focusFirst) return b;
    float area = b->width * b->height;
    Vec2 p = centre(b);
    // The largest button is the page's main one; among equals the topmost, then the leftmost.
    bool better = area > bestArea + 0.5f ||
                  (std::fabs(area - bestArea) <= 0.5f && (p.y > bestC.y + 0.5f || (std::fabs(p.y - bestC.y) <= 0.5f && p.x < bestC.x)));
    if (!best || better) {
      best = b;
      bestArea = area;
      bestC = p;
    }
  }
  return best;
}

UIButton* UIFocus::focused(const Scene& scene) {
  if (!shown_ || !active()) return nullptr;
  std::vector<UIButton*> c = candidates(scene);
  for (UIButton* b : c)
    if (b == focused_) return b;
  // Its page went away (or it was greyed): the page that is up now gets the focus.
  focused_ = pickDefault(c);
  return focused_;
}

std::string UIFocus::focusedName() {
  Engine* e = Engine::current();
  if (!e) return "";
  UIButton* b = focused(e->scene());
  return b ? b->gameObject().name() : std::string();
}

bool UIFocus::key(const Scene& scene, NavKey k) {
  if (!active()) return false;
  Input::noteMenuKey();
  if (!shown_) {
    // The first key only shows where the focus is: nothing is pressed unseen.
    shown_ = true;
    focused_ = nullptr;
    focused(scene);
    return true;
  }
  UIButton* cur = focused(scene);
  if (!cur) return true;
  if (k == NavKey::Select) {
    cur->press();
    return true;
  }
  Vec2 d = k == NavKey::Left ? Vec2(-1, 0) : k == NavKey::Right ? Vec2(1, 0) : k == NavKey::Up ? Vec2(0, 1) : Vec2(0, -1);
  Vec2 from = centre(cur);
  UIButton* best = nullptr;
  float bestScore = std::numeric_limits<float>::max();
  for (UIButton* b : candidates(scene)) {
    if (b == cur) continue;
    Vec2 v = centre(b) - from;
    float along = v.x * d.x + v.y * d.y;
    float across = std::fabs(v.x * d.y - v.y * d.x);
    // Only buttons more ahead than aside count; a sideways step weighs double.
    if (along <= 1 || across > along * 2.5f) continue;
    float score = along + 2 * across;
    if (score < bestScore) {
      bestScore = score;
      best = b;
    }
  }
  if (best) focused_ = best;
  return true;
}

void UIFocus::resetStatics() {
  focused_ = nullptr;
  shown_ = false;
  menusActive = nullptr;
  menusActive_ = nullptr;
}

}  // namespace engine
