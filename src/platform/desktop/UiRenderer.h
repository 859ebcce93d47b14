#pragma once
// Draws the UI widgets of a scene over the world: labels as text rendered at their real pixel
// size (cached by text and size), sprites as coloured quads or generated pictures, buttons with
// normal / hover / pressed / disabled looks, clipping panels through the scissor box. Every
// position comes from UIWidget::screenRect, the same rectangle hit testing uses.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/UI.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {
class UITextField;
class Scene;
}

namespace desktop {

class UiRenderer {
 public:
  UiRenderer() = default;
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  bool init(std::string& err);
  // Returns the number of widgets drawn. Widgets under the depth `cover` (see opaqueCover)
  // are out of sight and not drawn.
  int draw(const engine::Scene& scene, int width, int height, std::optional<int> cover = std::nullopt);
  // The same in two steps around the world, for a scene drawn over a cleared depth buffer:
  // build() lays the frame's quads out and uploads them (and returns the widgets drawn),
  // drawOpaque() paints the solid ones nearest first, writing depth in front of any world, so
  // that the world and the widgets they hide are rejected under them; drawRest() blends the
  // others over what is there, in order, where no later solid quad lies over them.
  int build(const engine::Scene& scene, int width, int height, std::optional<int> cover, bool opaqueFirst);
  void drawOpaque();
  void drawRest();
  // The depth of the topmost widget that paints every pixel of the screen in a solid colour,
  // hiding all that is drawn before it (the world and the widgets below), or none.
  std::optional<int> opaqueCover(const engine::Scene& scene, int width, int height);
  // Shows a texture made elsewhere (size x size, top row first) wherever the named picture is
  // drawn; the UI renderer owns it from now on.
  void setIcon(const std::string& name, unsigned texture, int size);

  // Looks of a button, shared with tests: the background colour for its state.
  static glm::vec4 buttonColour(const engine::UIButton& b, float alpha);

 private:
  struct Texture {
    unsigned id = 0;
    int w = 0, h = 0;
    uint64_t used = 0;
    // A text's texture holds only the box of its visible pixels: at (inkX, inkY) from the top
    // left of the w x h block it is laid out as, inkW x inkH in size.
    int inkX = 0, inkY = 0, inkW = 0, inkH = 0;
  };
  struct Vertex {
    float x, y, z, u, v;
    float r, g, b, a;
  };
  // A run of quads with one texture, blending and clip: a draw of its own.
  struct Batch {
    unsigned tex;
    bool solid;
    bool clipOn;
    engine::ScreenRect clip;
    int first, count;
  };
  struct Item {
    const engine::UIWidget* w;
    int depth;
    bool overlay;
    size_t seq;
    engine::ScreenRect clip;
    bool clipped;
  };

  // Lines break at newlines and, with a wrap width, between words to fit it; the lines of a
  // block are aligned as the label asks.
  const Texture* text(const std::string& s, int px, bool bold, int wrapWidth = 0,
                      engine::UILabel::Align align = engine::UILabel::Align::Center);
  const Texture* icon(const std::string& name);
  void prepareIcons();
  const Texture* picture(const engine::Picture& p);
  TTF_Font* font(int px, bool bold);
  void quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, glm::vec4 c, unsigned tex);
  // A text's block with its bottom left corner at whole pixels (x, y): only its visible box is
  // drawn, the see-through rest would leave the pixels as they are.
  void textQuad(const Texture& t, float x, float y, glm::vec4 c);
  // Whether a quad paints only solid pixels, so that it may go without blending (which reads
  // every pixel under it); small ones are not worth a batch of their own.
  bool solid(float w, float h, glm::vec4 c, unsigned tex) const;
  // Whether texture coordinates lie in the panel texture's middle column or row of slices
  // (all white texels).
  bool inPanelCross(float u0, float v0, float u1, float v1) const;
  void nineSlice(float x, float y, float w, float h, float corner, glm::vec4 c, unsigned tex);
  // A text field: its text scrolled so that the caret stays in the box, the placeholder greyed
  // while empty, the selection and the caret while focused.
  void drawTextField(const engine::UITextField& f, const engine::ScreenRect& r, glm::vec4 c, const Item& it);
  void drawText(const std::string& s, float px, bool bold, const engine::ScreenRect& r, engine::UILabel::Align align,
                glm::vec4 c, bool wrap = false, const glm::vec4* strike = nullptr);
  void setClip(bool on, const engine::ScreenRect& r);
  // A batch's place in the frame as a depth: each later batch nearer by a few steps of a 24-bit
  // depth buffer, all of them within 1/1000 of the near plane, in front of any world the camera
  // can show (window depth 1e-3 is a thousandth of a unit past the near plane). Frames with
  // more batches are drawn in order without depth.
  static constexpr size_t kOrderedBatches = 4000;
  static float batchDepth(size_t k);
  // Closes the batch being filled.
  void flush();
  // Drawn in order, a large solid quad (a page's shade) leaves out what later solid quads paint
  // over: it is cut into the rectangles around them, the same pixels with fewer fragments.
  void cutHoles();
  // Sets what a batch is drawn with, only where it differs from the batch before.
  void setState(const Batch& b);
  void submit(const Batch& b);
  void beginPass();
  void evict();

  unsigned program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0, panel_ = 0;
  unsigned plainProgram_ = 0, usedProgram_ = 0;
  int uScreen_ = -1, uPlainScreen_ = -1;
  int width_ = 0, height_ = 0;
  float scale_ = 1;
  unsigned boundTex_ = 0;
  bool clipOn_ = false;
  bool batchSolid_ = false;
  // Of the GL state while batches are drawn.
  unsigned glTex_ = 0;
  bool glBlend_ = true, glClipOn_ = false;
  engine::ScreenRect glClip_{};
  bool opaqueFirst_ = false;  // this frame's solid batches go before the rest (see build)
  bool panelCrossWhite_ = false;  // the panel texture's middle column and row of slices (and the texel around them) are opaque white
  engine::ScreenRect clip_{};
  std::vector<Vertex> batch_;  // every quad of the frame, batch after batch
  size_t batchStart_ = 0;       // where the batch being filled starts
  std::vector<Batch> batches_;
  std::vector<int> runFirsts_, runCounts_;  // solid batches drawn together
  std::vector<Vertex> cut_;                 // the frame's quads again, with holes cut
  std::vector<engine::ScreenRect> holes_;
  std::vector<float> bandEdges_;
  std::vector<std::pair<float, float>> spans_;
  std::unordered_map<std::string, Texture> texts_, icons_;
  static constexpr size_t kSpareTexts = 256, kTextKeyRoom = 256;
  std::vector<uint8_t> pixels_;  // a new text's picture, converted for upload
  std::vector<std::unordered_map<std::string, Texture>::node_type> spareTexts_;  // dropped texts, for reuse
  std::unordered_map<uint64_t, Texture> pictures_;  // by picture id; dropped when not drawn
  std::unordered_map<int, TTF_Font*> fonts_;
  static constexpr size_t kSpareFonts = 48;
  std::vector<std::unordered_map<int, TTF_Font*>::node_type> spareFonts_;  // entries for sizes not opened yet
  std::vector<Item> items_;
  std::vector<engine::UIWidget*> widgets_;
  std::string key_;
  // The widget list the icons were last prepared for (its size and ends).
  size_t preparedCount_ = 0;
  const engine::UIWidget* preparedFirst_ = nullptr;
  const engine::UIWidget* preparedLast_ = nullptr;
  const engine::UIButton* focus_ = nullptr;  // this frame's keyboard focus, if shown
  uint64_t frame_ = 0;
  bool fontWarned_ = false;
};

}  // namespace desktop
