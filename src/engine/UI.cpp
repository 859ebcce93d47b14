#include "engine/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace engine {

VELMORA_COMPONENT(UILabel);
VELMORA_COMPONENT(UISprite);
VELMORA_COMPONENT(UIButton);
VELMORA_COMPONENT(UIPanel);
VELMORA_COMPONENT(UIScrollPanel);
VELMORA_COMPONENT(TweenPosition);
VELMORA_COMPONENT(TweenRotation);
VELMORA_COMPONENT(TweenAlpha);

std::string labelText(const UILabel* l) { return l ? l->text : std::string(); }

Anchor anchorFromName(const std::string& s, bool* ok) {
  static const std::pair<const char*, Anchor> names[] = {
      {"center", Anchor::Center},   {"top", Anchor::Top},           {"bottom", Anchor::Bottom},
      {"left", Anchor::Left},       {"right", Anchor::Right},       {"top-left", Anchor::TopLeft},
      {"top-right", Anchor::TopRight}, {"bottom-left", Anchor::BottomLeft}, {"bottom-right", Anchor::BottomRight}};
  for (const auto& [n, a] : names)
    if (s == n) {
      if (ok) *ok = true;
      return a;
    }
  if (ok) *ok = false;
  return Anchor::Center;
}

void UIWidget::configure(const ComponentConfig& cfg) {
  width = static_cast<float>(cfg.num("width", width));
  height = static_cast<float>(cfg.num("height", height));
  depth = cfg.integer("depth", depth);
  color = cfg.color("color", color);
  fillScreen = cfg.flag("fillScreen", fillScreen);
  keepOnScreen = cfg.flag("keepOnScreen", keepOnScreen);
  keepAspect = cfg.flag("keepAspect", keepAspect);
  if (cfg.has("anchor")) {
    bool ok = false;
    anchor = anchorFromName(cfg.str("anchor", "center"), &ok);
    if (!ok) cfg.error("anchor", "expected center, top, bottom, left, right, top-left, top-right, bottom-left or bottom-right");
  }
}

float UIWidget::effectiveAlpha() const {
  float a = 1;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    for (Component* c : o->components())
      if (auto* w = dynamic_cast<const UIWidget*>(c)) a *= w->color.a;
  return a;
}

float UIWidget::uiScale(float w, float h) {
  return std::min(w / kRefWidth, h / kRefHeight);
}

ScreenRect UIWidget::layoutArea(const Scene& scene, float w, float h) {
  if (&scene == Overlay::scene || Overlay::bottomStrip <= 0) return {0, 0, w, h};
  const float strip = std::min(Overlay::bottomStrip * uiScale(w, h), h * 0.5f);
  return {0, strip, w, h - strip};
}

float UIWidget::scaleIn(const Scene& scene, float w, float h) {
  const ScreenRect a = layoutArea(scene, w, h);
  return uiScale(a.w, a.h);
}


namespace {

// The offsets of `o` and its ancestors, in reference pixels; a scroll panel above `self` shifts
// its content.
Vec2 offsetFrom(const GameObject* o, const GameObject* self) {
  double ox = 0, oy = 0;
  for (; o; o = o->parent()) {
    ox += o->localPosition().x;
    oy += o->localPosition().y;
    if (o != self)
      if (auto* sp = o->get<UIScrollPanel>()) oy += sp->scroll;
  }
  return {static_cast<float>(ox), static_cast<float>(oy)};
}

}  // namespace

ScreenRect UIWidget::screenRect(float w, float h) const {
  ScreenRect r = placedRect(w, h);
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    for (const Component* c : o->components())
      if (const auto* keeper = dynamic_cast<const UIWidget*>(c); keeper && keeper->keepOnScreen) {
        const Vec2 d = keeper->shiftOntoScreen(w, h);
        r.x += d.x;
        r.y += d.y;
        return r;
      }
  return r;
}

Vec2 UIWidget::shiftOntoScreen(float w, float h) const {
  const ScreenRect r = placedRect(w, h);
  // The screen as the parents place it: a page parked off screen keeps its pop-up with it.
  const ScreenRect area = layoutArea(gameObject().scene(), w, h);
  const Vec2 frame = offsetFrom(gameObject().parent(), &gameObject()) * uiScale(area.w, area.h);
  auto into = [](float lo, float size, float from, float span) {
    if (size >= span) return 0.0f;  // larger than the screen: left as placed
    if (lo < from) return from - lo;
    if (lo + size > from + span) return from + span - (lo + size);
    return 0.0f;
  };
  return {into(r.x, r.w, frame.x, w), into(r.y, r.h, frame.y + area.y, area.h)};
}

ScreenRect UIWidget::placedRect(float w, float h) const {
  // Anchors and scale come from the area the widget's scene is laid out in.
  const ScreenRect area = layoutArea(gameObject().scene(), w, h);
  const float s = uiScale(area.w, area.h), lo = area.y, hi = area.y + area.h;
  // Anchor point on the real screen; offsets accumulate through parent widgets' local positions.
  float ax = w * 0.5f, ay = lo + area.h * 0.5f;
  switch (anchor) {
    case Anchor::Top: ay = hi; break;
    case Anchor::Bottom: ay = lo; break;
    case Anchor::Left: ax = 0; break;
    case Anchor::Right: ax = w; break;
    case Anchor::TopLeft: ax = 0; ay = hi; break;
    case Anchor::TopRight: ax = w; ay = hi; break;
    case Anchor::BottomLeft: ax = 0; ay = lo; break;
    case Anchor::BottomRight: ax = w; ay = lo; break;
    default: break;
  }
  // Plain grouping objects offset their children too.
  const Vec2 off = offsetFrom(&gameObject(), &gameObject());
  // A full-screen widget covers the screen where its offsets put it: a parked page moves it off.
  if (fillScreen) return ScreenRect{off.x * s, off.y * s, w, h};
  float cx = ax + off.x * s, cy = ay + off.y * s;
  return ScreenRect{cx - width * s * 0.5f, cy - height * s * 0.5f, width * s, height * s};
}

const std::string& UILabel::shownText() const {
  if (countUp >= 1) return text;
  const double share = std::max(0.0f, countUp);
  shown_.clear();
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // Runs too long for a 64-bit count are drawn as they are.
    if (j == i || j - i > 18) {
      shown_.append(text, i, j == i ? 1 : j - i);
      i = j == i ? i + 1 : j;
      continue;
    }
    long long n = 0;
    for (size_t k = i; k < j; ++k) n = n * 10 + (text[k] - '0');
    shown_ += std::to_string(static_cast<long long>(std::floor(static_cast<double>(n) * share)));
    i = j;
  }
  return shown_;
}

void UILabel::configure(const ComponentConfig& cfg) {
  UIWidget::configure(cfg);
  text = cfg.str("text", text);
  // Room for the counters, names and messages a label shows later (the shop's longest is 122
  // characters), so that changing them allocates nothing.
  text.reserve(128);
  shown_.reserve(128);
  fontSize = static_cast<float>(cfg.num("fontSize", fontSize));
  bold = cfg.flag("bold", bold);
  wrap = cfg.flag("wrap", wrap);
  strikeThrough = cfg.flag("strikeThrough", strikeThrough);
  strikeColor = cfg.color("strikeColor", strikeColor);
  std::string a = cfg.str("align", "center");
  align = a == "left" ? Align::Left : a == "right" ? Align::Right : Align::Center;
  if (a != "left" && a != "right" && a != "center") cfg.error("align", "expected left, center or right");
}

void UISprite::configure(const ComponentConfig& cfg) {
  UIWidget::configure(cfg);
  image = cfg.str("image", image);
  fillAmount = static_cast<float>(cfg.num("fillAmount", fillAmount, limits::kUnit));
}

void UIButton::configure(const ComponentConfig& cfg) {
  UIWidget::configure(cfg);
  isEnabled = cfg.flag("isEnabled", isEnabled);
  image = cfg.str("image", image);
  caption = cfg.str("caption", caption);
  focusFirst = cfg.flag("focusFirst", focusFirst);
  onClickOps = cfg.strs("onClick");
  for (const std::string& op : onClickOps)
    if (!Registry::operations().count(op)) cfg.error("onClick", "no operation named \"" + op + "\"");
}

bool UIButton::pressable() const {
  return isEnabled && enabled && gameObject().activeInHierarchy();
}

bool UIButton::press() {
  if (!pressable()) return false;
  for (const std::string& op : onClickOps) {
    auto it = Registry::operations().find(op);
    if (it != Registry::operations().end()) it->second();
  }
  // Copy: a handler may change the list.
  auto handlers = onClick;
  for (auto& h : handlers)
    if (h) h();
  return true;
}

void UIPanel::configure(const ComponentConfig& cfg) {
  UIWidget::configure(cfg);
  clipping = cfg.flag("clipping", clipping);
  Vec3 c = cfg.vec3("clipCenter", Vec3(clipCenter.x, clipCenter.y, 0));
  Vec3 z = cfg.vec3("clipSize", Vec3(clipSize.x, clipSize.y, 0));
  clipCenter = Vec2(c.x, c.y);
  clipSize = Vec2(z.x, z.y);
}

void UIScrollPanel::configure(const ComponentConfig& cfg) {
  UIPanel::configure(cfg);
  contentHeight = static_cast<float>(cfg.num("contentHeight", contentHeight));
}

void UIScrollPanel::scrollBy(float dy) {
  float maxScroll = std::max(0.0f, contentHeight - clipSize.y);
  scroll = std::clamp(scroll + dy, 0.0f, maxScroll);
}

void UITweener::configure(const ComponentConfig& cfg) {
  duration = static_cast<float>(cfg.num("duration", duration, limits::kWaitSeconds));
  delay = static_cast<float>(cfg.num("delay", delay, limits::kWaitSeconds));
  ignoreTimeScale = cfg.flag("ignoreTimeScale", ignoreTimeScale);
  firing_.reserve(4);  // at load, so that the finishing frame allocates nothing
  std::string s = cfg.str("style", "once");
  style = s == "loop" ? Style::Loop : s == "pingpong" ? Style::PingPong : Style::Once;
  if (s != "once" && s != "loop" && s != "pingpong") cfg.error("style", "expected once, loop or pingpong");
  enabled = cfg.flag("enabled", enabled);
  if (duration <= 0) cfg.error("duration", "must be positive");
}

void UITweener::resetToBeginning() {
  elapsed_ = 0;
  factor_ = 0;
  finished_ = false;
  apply(0);
}

void UITweener::playForward() {
  enabled = true;
  finished_ = false;
}

void UITweener::update() {
  if (finished_) return;
  double dt = ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  elapsed_ += static_cast<float>(dt);
  float t = std::max(0.0f, elapsed_ - delay) / duration;
  bool done = false;
  if (style == Style::Once) {
    if (t >= 1) {
      t = 1;
      done = true;
    }
  } else if (style == Style::Loop) {
    t = t - std::floor(t);
  } else {
    float c = std::fmod(t, 2.0f);
    t = c > 1 ? 2 - c : c;
  }
  factor_ = t;
  apply(t);
  if (done) {
    finished_ = true;
    enabled = false;
    // A handler may change onFinished, so a copy runs; its storage is kept (a nested finish
    // meets it empty and makes its own).
    std::vector<std::function<void()>> handlers;
    handlers.swap(firing_);
    handlers.assign(onFinished.begin(), onFinished.end());
    for (auto& h : handlers)
      if (h) h();
    handlers.clear();
    firing_.swap(handlers);
  }
}

void TweenPosition::configure(const ComponentConfig& cfg) {
  UITweener::configure(cfg);
  from = cfg.vec3("from", from);
  to = cfg.vec3("to", to);
}
void TweenPosition::apply(float t) { gameObject().setLocalPosition(from + (to - from) * static_cast<double>(t)); }

void TweenRotation::configure(const ComponentConfig& cfg) {
  UITweener::configure(cfg);
  from = cfg.vec3("from", from);
  to = cfg.vec3("to", to);
}
void TweenRotation::apply(float t) {
  Vec3 e = from + (to - from) * static_cast<double>(t);
  gameObject().setLocalRotation(eulerDegrees(e.x, e.y, e.z));
}

void TweenAlpha::configure(const ComponentConfig& cfg) {
  UITweener::configure(cfg);
  from = static_cast<float>(cfg.num("from", from));
  to = static_cast<float>(cfg.num("to", to));
}
void TweenAlpha::apply(float t) {
  float a = from + (to - from) * t;
  if (auto* w = gameObject().get<UIWidget>()) w->color.a = a;
}

namespace {

// A shown sprite that covers every pixel of the screen, nothing of what is drawn under it
// showing through: a page's opaque shade or its full-screen picture. A clipping panel above it
// keeps it from filling the screen.
bool hidesScreen(const UIWidget& wd, float w, float h) {
  if (!dynamic_cast<const UISprite*>(&wd) || !wd.enabled || !wd.gameObject().activeInHierarchy()) return false;
  const ScreenRect r = wd.screenRect(w, h);
  if (r.x > 0 || r.y > 0 || r.x + r.w < w || r.y + r.h < h) return false;
  for (const GameObject* o = wd.gameObject().parent(); o; o = o->parent())
    if (const auto* panel = o->get<UIPanel>(); panel && panel->clipping) return false;
  return wd.effectiveAlpha() >= 0.99f;
}

// Lists of widgets kept between searches, with room made at start-up, so that pointer events,
// cover checks and named clicks allocate nothing. A press returns at once, so no click runs
// while its list is walked.
template <class T>
std::vector<T*> roomFor(size_t n) {
  std::vector<T*> v;
  v.reserve(n);
  return v;
}
std::vector<UIWidget*> coverWidgets = roomFor<UIWidget>(1024);
std::vector<UIButton*> hitButtons = roomFor<UIButton>(512);
std::vector<UIButton*> clickedButtons = roomFor<UIButton>(512);
std::vector<UIWidget*> edgeWidgets = roomFor<UIWidget>(64);
}  // namespace

void Overlay::claimEdges() {
  if (!scene) return;
  // A bar is a widget of the layer anchored to the bottom edge that does not fill the screen.
  std::vector<UIWidget*>& widgets = edgeWidgets;  // every frame: kept, so it allocates nothing
  scene->findAllInto(widgets);
  for (const UIWidget* wd : widgets) {
    if (wd->fillScreen || !wd->enabled || !wd->gameObject().activeInHierarchy()) continue;
    if (wd->anchor != Anchor::Bottom && wd->anchor != Anchor::BottomLeft && wd->anchor != Anchor::BottomRight) continue;
    const float top = static_cast<float>(wd->gameObject().localPosition().y) + wd->height * 0.5f;
    bottomStrip = std::max(bottomStrip, top + 6);  // a small gap keeps a button's frame clear of it
  }
}

std::optional<int> UI::coverDepth(const Scene& scene, float w, float h) {
  std::optional<int> cover;
  if (w <= 0 || h <= 0) return cover;  // no screen (yet): nothing to hide
  std::vector<UIWidget*>& widgets = coverWidgets;  // the window asks at every step the pointer hovers
  scene.findAllInto(widgets);
  for (const UIWidget* wd : widgets)
    if ((!cover || wd->depth > *cover) && hidesScreen(*wd, w, h)) cover = wd->depth;
  return cover;
}

UIButton* UI::hitTest(const Scene& scene, Vec2 p, float w, float h) {
  UIButton* best = nullptr;
  if (Overlay::scene && Overlay::scene != &scene) {
    if (UIButton* b = hitTest(*Overlay::scene, p, w, h)) return b;
    if (Overlay::covers) return nullptr;
  }
  std::vector<UIButton*>& buttons = hitButtons;  // the overlay's search above is done with it
  scene.findAllInto(buttons);
  for (UIButton* b : buttons) {
    if (!b->pressable()) continue;
    if (!b->screenRect(w, h).contains(p)) continue;
    if (!best || b->depth >= best->depth) best = b;
  }
  // The topmost button under p is the only candidate: if a cover lies over it, none is reachable.
  if (best) {
    const std::optional<int> cover = coverDepth(scene, w, h);
    if (cover && best->depth < *cover) return nullptr;
  }
  return best;
}

bool UI::clickByName(const Scene& scene, const std::string& name, std::string& why) {
  UIButton* candidate = nullptr;
  std::vector<UIButton*>& buttons = clickedButtons;
  if (Overlay::scene && Overlay::scene != &scene) {
    Overlay::scene->findAllInto(buttons);
    for (UIButton* b : buttons)
      if (b->gameObject().name() == name && b->pressable()) {
        b->press();
        return true;
      }
    if (Overlay::covers) {
      why = "a full-screen ad covers the game; only its buttons can be pressed";
      return false;
    }
  }
  bool hidden = false;
  scene.findAllInto(buttons);
  for (UIButton* b : buttons) {
    if (b->gameObject().name() != name) continue;
    if (b->pressable()) {
      const std::optional<int> cover = coverDepth(scene, Input::screenWidth(), Input::screenHeight());
      if (!cover || b->depth >= *cover) {
        b->press();
        return true;
      }
      hidden = true;
    }
    candidate = b;
  }
  why = hidden      ? "button \"" + name + "\" is hidden under a page that covers the screen"
        : candidate ? "button \"" + name + "\" cannot be pressed now (inactive or press handling off)"
                    : "no button named \"" + name + "\"";
  return false;
}

}  // namespace engine
