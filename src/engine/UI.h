#pragma once
// Retained UI widget kit. Widgets are components on objects under a UI root; their local
// positions are in reference pixels (540 x 960 portrait) measured from an anchor on the
// screen's edge, so layouts keep their place at any window shape. The desktop backend
// draws them; hit testing is shared so scripted clicks and mouse clicks agree.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Picture.h"

namespace engine {

class Scene;

inline constexpr float kRefWidth = 540, kRefHeight = 960;

enum class Anchor { Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };
Anchor anchorFromName(const std::string& s, bool* ok = nullptr);

struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;  // pixels, origin bottom-left
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

class UIWidget : public Component {
 public:
  float width = 100, height = 40;
  int depth = 0;  // larger draws on top and wins clicks
  glm::vec4 color{1, 1, 1, 1};
  Anchor anchor = Anchor::Center;
  bool fillScreen = false;  // as large as the screen whatever its shape (size and anchor ignored)
  // Drawn and hit inside the screen wherever its position runs (a pop-up sliding in from a
  // side that lies off a narrow screen); its children move with it. The position is untouched.
  bool keepOnScreen = false;
  PicturePtr picture;       // a decoded picture drawn over the widget's rectangle, if set
  bool keepAspect = false;  // the picture keeps its shape, fitted inside on a dark ground
  void configure(const ComponentConfig& cfg) override;
  // Alpha including every ancestor widget's alpha (an alpha tween on a page fades it whole).
  float effectiveAlpha() const;
  // Where the widget lies on a screen of the given size (scale follows the shorter side).
  ScreenRect screenRect(float screenW, float screenH) const;
  static float uiScale(float screenW, float screenH);
  // The part of the screen the widgets of a scene are laid out in: the whole screen for the
  // ads' layer, above the layer's claimed strip for the level. Its scale is scaleIn's.
  static ScreenRect layoutArea(const Scene& scene, float screenW, float screenH);
  static float scaleIn(const Scene& scene, float screenW, float screenH);

 private:
  ScreenRect placedRect(float screenW, float screenH) const;  // where its position puts it
  Vec2 shiftOntoScreen(float screenW, float screenH) const;   // what keeps that on the screen
};

class UILabel : public UIWidget {
 public:
  std::string text;
  float fontSize = 28;
  bool bold = false;
  bool wrap = false;  // break long text between words to fit the width
  enum class Align { Left, Center, Right } align = Align::Center;
  // A line through the middle of each line of the text as it is set (a done mission).
  bool strikeThrough = false;
  glm::vec4 strikeColor{0.95f, 0.3f, 0.25f, 1};
  // A count-up: the share (0..1) of each whole number in the text that is drawn. The text
  // itself always holds the final figures; only what is drawn counts.
  float countUp = 1;
  void configure(const ComponentConfig& cfg) override;
  // The text as drawn now: the text itself, or with its numbers scaled by countUp.
  const std::string& shownText() const;

 private:
  mutable std::string shown_;
};

class UISprite : public UIWidget {
 public:
  std::string image;       // named picture the backend draws ("" = plain colour box)
  float fillAmount = 1.0f;  // 0..1, for wipes (filled from the left)
  void configure(const ComponentConfig& cfg) override;
};

// An image button. Press handling can be switched off (isEnabled); greyed looks are the
// backend's business, driven by isEnabled and the hover/pressed state it tracks.
class UIButton : public UIWidget {
 public:
  bool isEnabled = true;
  std::string image;
  std::string caption;
  std::vector<std::function<void()>> onClick;
  std::vector<std::string> onClickOps;  // "Class.operation" names from the data
  bool hovered = false, pressedLook = false;
  bool focusFirst = false;  // the page's main button: keyboard focus starts here
  void configure(const ComponentConfig& cfg) override;
  // Runs the handlers when pressing is possible now; false otherwise.
  bool press();
  bool pressable() const;
};

// Clips its descendants to a window (in reference pixels relative to the panel's anchor point).
class UIPanel : public UIWidget {
 public:
  bool clipping = true;
  Vec2 clipCenter{0, 0};
  Vec2 clipSize{540, 960};
  void configure(const ComponentConfig& cfg) override;
};

// A clipping panel whose content (its children) can be scrolled vertically.
class UIScrollPanel : public UIPanel {
 public:
  float scroll = 0, contentHeight = 0;
  void configure(const ComponentConfig& cfg) override;
  void scrollBy(float dy);
};

// Position / rotation / alpha tweens with reset, enable and a finish notification.
class UITweener : public Component {
 public:
  float duration = 0.3f;
  float delay = 0;
  bool ignoreTimeScale = true;
  enum class Style { Once, Loop, PingPong } style = Style::Once;
  std::vector<std::function<void()>> onFinished;
  void configure(const ComponentConfig& cfg) override;
  void update() override;
  void resetToBeginning();
  void playForward();
  float factor() const { return factor_; }
  bool finished() const { return finished_; }

 protected:
  virtual void apply(float t) = 0;
  float elapsed_ = 0, factor_ = 0;
  bool finished_ = false;
  std::vector<std::function<void()>> firing_;  // kept: a handler may change onFinished
};

class TweenPosition : public UITweener {
 public:
  Vec3 from{0, 0, 0}, to{0, 0, 0};
  void configure(const ComponentConfig& cfg) override;

 protected:
  void apply(float t) override;
};

class TweenRotation : public UITweener {
 public:
  Vec3 from{0, 0, 0}, to{0, 0, 0};  // Euler degrees
  void configure(const ComponentConfig& cfg) override;

 protected:
  void apply(float t) override;
};

class TweenAlpha : public UITweener {
 public:
  float from = 1, to = 0;
  void configure(const ComponentConfig& cfg) override;

 protected:
  void apply(float t) override;
};

// A layer of widgets drawn over the level and asked first for clicks: the ads' banner, their
// full-screen pictures and notices. While it covers the game, nothing of the level can be
// clicked and the level waits (as a phone's game waits under a full-screen ad).
struct Overlay {
  static inline Scene* scene = nullptr;
  static inline bool covers = false;
  // Reference pixels (at the whole screen's scale) along the bottom edge that the layer's bars
  // (the banner) have claimed: the level's widgets are laid out above them, so a bar never
  // hides a button. Once claimed the room stays for the session, so pages do not jump when a
  // banner comes and goes.
  static inline float bottomStrip = 0;
  // Claims the room of the layer's bars that are up now; called once a frame.
  static void claimEdges();
  static void resetStatics() { bottomStrip = 0; }
};

class UI {
 public:
  // The topmost pressable button under p on a screen of the given size, or null. A button
  // drawn under an opaque widget that fills the screen (a page's shade or picture) is out of
  // reach, as it is out of sight.
  static UIButton* hitTest(const class Scene& scene, Vec2 p, float screenW, float screenH);
  // Press the button on the object with that name; false with a reason otherwise. The same
  // reach as a click on the screen as it is now (Input's size): a hidden button is not pressed.
  static bool clickByName(const class Scene& scene, const std::string& name, std::string& why);
  // The depth of the topmost opaque widget that fills the screen, or none: buttons drawn
  // below it are hidden.
  static std::optional<int> coverDepth(const class Scene& scene, float screenW, float screenH);
};

}  // namespace engine
