#include "platform/desktop/UiRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/UIFocus.h"
#include "engine/UITextField.h"
#include "platform/desktop/GlUtil.h"
#include "platform/desktop/Icons.h"
#include "platform/desktop/ProgramCache.h"

namespace desktop {

namespace {

const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aCol;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vCol;
void main() {
  gl_Position = vec4(aPos.xy / uScreen * 2.0 - 1.0, aPos.z, 1.0);
  vUv = aUv;
  vCol = aCol;
}
)";

const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vCol;
uniform sampler2D uTex;
out vec4 frag;
void main() { frag = texture(uTex, vUv) * vCol; }
)";

// Plain colour quads (shades, bars, frames) read no texture: a cheaper shader for the same pixels.
const char* kUiPlainFs = R"(#version 330 core
in vec2 vUv;
in vec4 vCol;
out vec4 frag;
void main() { frag = vCol; }
)";

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr int kIconSize = 96;

// `reuse`: an existing texture name to fill again instead of making a new one. `filter`:
// GL_NEAREST for a texture only ever drawn texel for pixel (texts, the plain colour), whose
// texels a linear filter would return unchanged at a greater cost.
unsigned makeTexture(int w, int h, const void* rgba, int rowLength = 0, GLuint reuse = 0, GLint filter = GL_LINEAR) {
  GLuint t = reuse;
  if (!t) glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

float luminance(glm::vec4 c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

engine::ScreenRect intersect(const engine::ScreenRect& a, const engine::ScreenRect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

UiRenderer::~UiRenderer() {
  for (auto& [id, t] : pictures_) glDeleteTextures(1, &t.id);
  for (auto& [k, t] : texts_) glDeleteTextures(1, &t.id);
  for (auto& n : spareTexts_) glDeleteTextures(1, &n.mapped().id);
  for (auto& [k, t] : icons_) glDeleteTextures(1, &t.id);
  if (white_) glDeleteTextures(1, &white_);
  if (panel_) glDeleteTextures(1, &panel_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
  if (plainProgram_) glDeleteProgram(plainProgram_);
  for (auto& [k, f] : fonts_)
    if (f) TTF_CloseFont(f);
}

bool UiRenderer::init(std::string& err) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    err = std::string("SDL_ttf: ") + TTF_GetError();
    return false;
  }
  program_ = ProgramCache::program(kUiVs, kUiFs, err);
  if (!program_) return false;
  uScreen_ = glGetUniformLocation(program_, "uScreen");
  plainProgram_ = ProgramCache::program(kUiVs, kUiPlainFs, err);
  if (!plainProgram_) return false;
  uPlainScreen_ = glGetUniformLocation(plainProgram_, "uScreen");
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "uTex"), 0);
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(20));
  glBindVertexArray(0);
  texts_.reserve(1024);  // a few seconds of a changing counter without a rehash
  // Entries made up front, with room for a key: the first texts of a run take these (and make
  // their texture), later ones take the entries and textures of dropped texts.
  spareTexts_.reserve(kSpareTexts);
  for (size_t i = 0; i < kSpareTexts; ++i) {
    std::unordered_map<std::string, Texture> one;
    one.emplace(std::string(kTextKeyRoom, ' '), Texture{});
    spareTexts_.push_back(one.extract(one.begin()));
  }
  pixels_.reserve(1024 * 256 * 4);  // a wrapped paragraph across the screen
  // Room for the busiest page (the shop's lists, a long mission page) from the first frame on.
  items_.reserve(1024);
  widgets_.reserve(1024);
  batch_.reserve(6 * 4096);
  batches_.reserve(1024);
  runFirsts_.reserve(1024);
  runCounts_.reserve(1024);
  key_.reserve(kTextKeyRoom * 2);
  // A font is opened at each size when first asked for; its entry is made now.
  fonts_.reserve(kSpareFonts * 2);
  spareFonts_.reserve(kSpareFonts);
  for (size_t i = 0; i < kSpareFonts; ++i) {
    std::unordered_map<int, TTF_Font*> one;
    one.emplace(0, nullptr);
    spareFonts_.push_back(one.extract(one.begin()));
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  white_ = makeTexture(1, 1, white, 0, 0, GL_NEAREST);
  std::vector<uint8_t> px;
  renderIcon("", 64, px);
  panel_ = makeTexture(64, 64, px.data());
  // The middle column and row of slices, with the texel on each side that filtering at their
  // edges reads: only the corners are rounded.
  panelCrossWhite_ = true;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x >= 15 && x <= 48) || (y >= 15 && y <= 48))
        for (int k = 0; k < 4; ++k) panelCrossWhite_ = panelCrossWhite_ && px[(static_cast<size_t>(y) * 64 + x) * 4 + k] == 255;
  return true;
}

TTF_Font* UiRenderer::font(int px, bool bold) {
  int key = px * 2 + (bold ? 1 : 0);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(bold ? kFontBold : kFontRegular, px);
  if (!f) f = TTF_OpenFont(kFontRegular, px);
  if (!f && !fontWarned_) {
    std::fprintf(stderr, "velmora: cannot open the DejaVu fonts (%s); labels are not drawn\n", TTF_GetError());
    fontWarned_ = true;
  }
  if (spareFonts_.empty()) {
    fonts_[key] = f;
    return f;
  }
  auto node = std::move(spareFonts_.back());
  spareFonts_.pop_back();
  node.key() = key;
  node.mapped() = f;
  fonts_.insert(std::move(node));
  return f;
}

const UiRenderer::Texture* UiRenderer::text(const std::string& s, int px, bool bold, int wrapWidth,
                                           engine::UILabel::Align align) {
  const bool multiLine = wrapWidth > 0 || s.find('\n') != std::string::npos;
  // The key is made in a kept string: looking up a text drawn before allocates nothing.
  std::string& key = key_;
  key.clear();
  char num[16];
  auto appendInt = [&](int v) { key.append(num, std::to_chars(num, num + sizeof num, v).ptr); };
  key += bold ? 'B' : 'R';
  appendInt(px);
  if (multiLine) {
    key += 'w';
    appendInt(wrapWidth);
    key += 'a';
    appendInt(static_cast<int>(align));
  }
  key += '|';
  key += s;
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    it->second.used = frame_;
    return &it->second;
  }
  TTF_Font* f = font(px, bold);
  if (!f) return nullptr;
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* surf = nullptr;
  if (multiLine) {
    TTF_SetFontWrappedAlign(f, align == engine::UILabel::Align::Left    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == engine::UILabel::Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                         : TTF_WRAPPED_ALIGN_CENTER);
    surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), white, static_cast<Uint32>(std::max(wrapWidth, 0)));
  } else {
    surf = TTF_RenderUTF8_Blended(f, s.c_str(), white);
  }
  if (!surf) return nullptr;
  // Converted into a kept buffer (grown to the largest text so far) rather than a new surface.
  const int w = surf->w, h = surf->h;
  pixels_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const int converted = SDL_ConvertPixels(w, h, surf->format->format, surf->pixels, surf->pitch,
                                          SDL_PIXELFORMAT_ABGR8888, pixels_.data(), w * 4);
  SDL_FreeSurface(surf);
  if (converted != 0) return nullptr;
  Texture t;
  t.w = w;
  t.h = h;
  t.used = frame_;
  // The box of pixels with any ink: the rest of the block is fully transparent.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels_[(static_cast<size_t>(y) * w + x) * 4 + 3] != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  // A side of a power of two makes the driver build other code to sample the texture, in the
  // frame that first draws one: such a side takes one more (see-through) texel where it can.
  const auto widen = [](int& lo, int& hi, int size) {
    const int n = hi - lo + 1;
    if (n <= 0 || (n & (n - 1)) != 0) return;
    if (hi < size - 1)
      ++hi;
    else if (lo > 0)
      --lo;
  };
  if (x1 >= 0) {
    widen(x0, x1, w);
    widen(y0, y1, h);
  }
  const bool inked = x1 >= 0;
  if (!inked) x0 = y0 = x1 = y1 = 0;  // nothing to see: one texel is kept, none is drawn
  t.inkX = x0;
  t.inkY = y0;
  t.inkW = inked ? x1 - x0 + 1 : 0;
  t.inkH = inked ? y1 - y0 + 1 : 0;
  const uint8_t* ink = pixels_.data() + (static_cast<size_t>(y0) * w + x0) * 4;
  const int tw = x1 - x0 + 1, th = y1 - y0 + 1;
  if (spareTexts_.empty()) {
    t.id = makeTexture(tw, th, ink, w, 0, GL_NEAREST);
    return &(texts_[key] = t);
  }
  // A spare entry (made up front, or a text dropped earlier with its texture) is taken, so that
  // a changing counter does not allocate a frame.
  auto node = std::move(spareTexts_.back());
  spareTexts_.pop_back();
  t.id = makeTexture(tw, th, ink, w, node.mapped().id, GL_NEAREST);
  node.key() = key;
  node.mapped() = t;
  return &texts_.insert(std::move(node)).position->second;
}

const UiRenderer::Texture* UiRenderer::icon(const std::string& name) {
  auto it = icons_.find(name);
  if (it != icons_.end()) return &it->second;
  std::vector<uint8_t> px;
  renderIcon(name, kIconSize, px);
  Texture t;
  t.w = t.h = kIconSize;
  t.id = makeTexture(kIconSize, kIconSize, px.data());
  return &(icons_[name] = t);
}

void UiRenderer::setIcon(const std::string& name, unsigned texture, int size) {
  Texture& t = icons_[name];
  if (t.id) glDeleteTextures(1, &t.id);
  t = Texture{};
  t.id = texture;
  t.w = t.h = size;
}

void UiRenderer::prepareIcons() {
  // A new level (or new widgets) shows up as a changed widget list: every icon any of its widgets
  // names, shown or hidden, is drawn now, so that opening a page later builds none in its frame.
  const engine::UIWidget* first = widgets_.empty() ? nullptr : widgets_.front();
  const engine::UIWidget* last = widgets_.empty() ? nullptr : widgets_.back();
  if (widgets_.size() == preparedCount_ && first == preparedFirst_ && last == preparedLast_) return;
  preparedCount_ = widgets_.size();
  preparedFirst_ = first;
  preparedLast_ = last;
  auto prepare = [this](const std::string& image) {
    if (image.empty() || !hasIcon(image)) return;
    iconIsWhite(image);
    icon(image);
  };
  for (const engine::UIWidget* w : widgets_) {
    if (const auto* sprite = dynamic_cast<const engine::UISprite*>(w))
      prepare(sprite->image);
    else if (const auto* button = dynamic_cast<const engine::UIButton*>(w))
      prepare(button->image);
  }
}

const UiRenderer::Texture* UiRenderer::picture(const engine::Picture& p) {
  auto it = pictures_.find(p.id);
  if (it != pictures_.end()) {
    it->second.used = frame_;
    return &it->second;
  }
  Texture t;
  t.w = p.width;
  t.h = p.height;
  t.id = makeTexture(p.width, p.height, p.rgba.data());
  t.used = frame_;
  return &(pictures_[p.id] = t);
}

void UiRenderer::evict() {
  // Downloaded pictures are large: one that has not been drawn for a few seconds goes.
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    if (frame_ - it->second.used > 300) {
      glDeleteTextures(1, &it->second.id);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
  // Texts change every frame (the distance counter): drop what has not been drawn for a while.
  if (frame_ % 120 != 0 || texts_.size() < 64) return;
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (frame_ - it->second.used > 120) {
      // Kept for a later text, texture and all; beyond what a few seconds of counters need, freed.
      auto next = std::next(it);
      if (spareTexts_.size() < kSpareTexts) {
        spareTexts_.push_back(texts_.extract(it));
      } else {
        glDeleteTextures(1, &it->second.id);
        texts_.erase(it);
      }
      it = next;
    } else {
      ++it;
    }
  }
}

void UiRenderer::setClip(bool on, const engine::ScreenRect& r) {
  bool same = on == clipOn_ && (!on || (r.x == clip_.x && r.y == clip_.y && r.w == clip_.w && r.h == clip_.h));
  if (same) return;
  flush();
  clipOn_ = on;
  clip_ = r;
}

void UiRenderer::quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, glm::vec4 c, unsigned tex) {
  if (w <= 0 || h <= 0 || c.a <= 0) return;
  // The panel's middle is white texels: the plain white texel gives the same pixels, cheaper.
  if (tex == panel_ && inPanelCross(u0, v0, u1, v1)) tex = white_;
  const bool s = solid(w, h, c, tex);
  if (tex != boundTex_ || s != batchSolid_) {
    flush();
    boundTex_ = tex;
    batchSolid_ = s;
  }
  // v0 is the top row of the texture, drawn at y + h.
  const float z = batchDepth(batches_.size());
  Vertex a{x, y, z, u0, v1, c.r, c.g, c.b, c.a}, b{x + w, y, z, u1, v1, c.r, c.g, c.b, c.a};
  Vertex d{x, y + h, z, u0, v0, c.r, c.g, c.b, c.a}, e{x + w, y + h, z, u1, v0, c.r, c.g, c.b, c.a};
  batch_.insert(batch_.end(), {a, b, e, a, e, d});
}

void UiRenderer::textQuad(const Texture& t, float x, float y, glm::vec4 c) {
  if (t.inkW <= 0 || t.inkH <= 0) return;
  quad(x + static_cast<float>(t.inkX), y + static_cast<float>(t.h - t.inkY - t.inkH), static_cast<float>(t.inkW),
       static_cast<float>(t.inkH), 0, 0, 1, 1, c, t.id);
}

bool UiRenderer::inPanelCross(float u0, float v0, float u1, float v1) const {
  constexpr float t = 0.25f;  // the corner's share of the panel texture, as nineSlice cuts it
  return panelCrossWhite_ && ((std::min(u0, u1) >= t && std::max(u0, u1) <= 1 - t) ||
                              (std::min(v0, v1) >= t && std::max(v0, v1) <= 1 - t));
}

bool UiRenderer::solid(float w, float h, glm::vec4 c, unsigned tex) const {
  // Blending a fully opaque pixel gives the pixel itself: the picture is the same either way.
  // A small one joins a solid batch already being filled: it costs no batch of its own.
  constexpr float kWorthIt = 64 * 64;
  return c.a >= 1 && tex == white_ && (w * h >= kWorthIt || (batchSolid_ && boundTex_ == white_));
}

void UiRenderer::nineSlice(float x, float y, float w, float h, float corner, glm::vec4 c, unsigned tex) {
  corner = std::min({corner, w * 0.5f, h * 0.5f});
  const float t = 0.25f;  // the corner's share of the 64-pixel panel texture
  float xs[4] = {x, x + corner, x + w - corner, x + w};
  float ys[4] = {y + h, y + h - corner, y + corner, y};  // top to bottom
  float us[4] = {0, t, 1 - t, 1};
  if (tex == panel_ && panelCrossWhite_) {
    // The corners, then the plain cross between them as three bands (the middle one first, the
    // largest: the others join its batch when it is solid). The same pixels as the nine slices.
    for (int i : {0, 2})
      for (int j : {0, 2}) quad(xs[j], ys[i + 1], xs[j + 1] - xs[j], ys[i] - ys[i + 1], us[j], us[i], us[j + 1], us[i + 1], c, tex);
    quad(xs[0], ys[2], xs[3] - xs[0], ys[1] - ys[2], 0, t, 1, 1 - t, c, white_);
    quad(xs[1], ys[1], xs[2] - xs[1], ys[0] - ys[1], t, 0, 1 - t, t, c, white_);
    quad(xs[1], ys[3], xs[2] - xs[1], ys[2] - ys[3], t, 1 - t, 1 - t, 1, c, white_);
    return;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      quad(xs[j], ys[i + 1], xs[j + 1] - xs[j], ys[i] - ys[i + 1], us[j], us[i], us[j + 1], us[i + 1], c, tex);
}

void UiRenderer::drawText(const std::string& s, float px, bool bold, const engine::ScreenRect& r,
                          engine::UILabel::Align align, glm::vec4 c, bool wrap, const glm::vec4* strike) {
  if (s.empty()) return;
  int size = std::max(6, static_cast<int>(std::lround(px)));
  const Texture* t = text(s, size, bold, wrap ? std::max(1, static_cast<int>(r.w)) : 0, align);
  if (!t) return;
  float x = r.x + (r.w - t->w) * 0.5f;
  if (align == engine::UILabel::Align::Left) x = r.x;
  if (align == engine::UILabel::Align::Right) x = r.x + r.w - t->w;
  float y = r.y + (r.h - t->h) * 0.5f;
  // Whole pixels keep the glyphs crisp.
  textQuad(*t, std::round(x), std::round(y), c);
  if (!strike) return;
  // One stroke through each line the text was set in (DejaVu's lines are 1.164 sizes apart),
  // each as long as the widest line: the mark follows the text however it wrapped.
  const float skip = 1.164f * static_cast<float>(size);
  const int lines = std::max(1, static_cast<int>(std::lround(static_cast<float>(t->h) / skip)));
  const float th = std::max(2.0f, 0.12f * static_cast<float>(size)), lineH = static_cast<float>(t->h) / static_cast<float>(lines);
  for (int i = 0; i < lines; ++i) {
    const float cy = y + static_cast<float>(t->h) - lineH * (static_cast<float>(i) + 0.55f);
    quad(std::round(x) - 2, std::round(cy - th * 0.5f), static_cast<float>(t->w) + 4, th, 0, 0, 1, 1,
         glm::vec4(strike->r, strike->g, strike->b, strike->a * c.a), white_);
  }
}

void UiRenderer::drawTextField(const engine::UITextField& f, const engine::ScreenRect& r, glm::vec4 c, const Item& it) {
  const int size = std::max(6, static_cast<int>(std::lround(f.fontSize * scale_)));
  const float pad = 6 * scale_;
  const engine::ScreenRect box{r.x + pad, r.y, std::max(1.0f, r.w - 2 * pad), r.h};
  setClip(true, it.clipped ? intersect(it.clip, box) : box);
  if (f.text.empty()) {
    if (!f.placeholder.empty()) {
      glm::vec4 grey(c.r + (0.55f - c.r) * 0.7f, c.g + (0.55f - c.g) * 0.7f, c.b + (0.58f - c.b) * 0.7f, c.a * 0.8f);
      drawText(f.placeholder, static_cast<float>(size), f.bold, box, engine::UILabel::Align::Left, grey);
    }
  }
  const Texture* all = f.text.empty() ? nullptr : text(f.text, size, f.bold);
  const size_t caret = f.caret();
  float caretX = 0;
  if (caret > 0 && all) {
    const Texture* head = caret == f.text.size() ? all : text(f.text.substr(0, caret), size, f.bold);
    caretX = head ? static_cast<float>(head->w) : 0;
  }
  // Scroll only as far as needed to keep the caret inside the box.
  float scroll = 0;
  if (f.focused && caretX > box.w - 2 * scale_) scroll = caretX - (box.w - 2 * scale_);
  const float x = std::round(box.x - scroll);
  if (all) {
    const float y = std::round(box.y + (box.h - static_cast<float>(all->h)) * 0.5f);
    if (f.focused && f.allSelected)
      quad(x, y, static_cast<float>(all->w), static_cast<float>(all->h), 0, 0, 1, 1, glm::vec4(0.35f, 0.55f, 0.95f, 0.45f * c.a), white_);
    textQuad(*all, x, y, c);
  }
  // The caret blinks at about two hertz of drawn frames.
  if (f.focused && !f.allSelected && (frame_ / 30) % 2 == 0) {
    const float h = static_cast<float>(size) * 1.15f;
    quad(std::round(x + caretX), std::round(box.y + (box.h - h) * 0.5f), std::max(1.0f, 2 * scale_), h, 0, 0, 1, 1, c, white_);
  }
  setClip(it.clipped, it.clip);
}

glm::vec4 UiRenderer::buttonColour(const engine::UIButton& b, float alpha) {
  glm::vec4 c = b.color;
  c.a = alpha;
  if (!b.isEnabled) {
    float l = luminance(c);
    return {l * 0.7f + 0.15f, l * 0.7f + 0.15f, l * 0.7f + 0.15f, alpha * 0.6f};
  }
  if (b.pressedLook) return {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, alpha};
  if (b.hovered) return {c.r + (1 - c.r) * 0.2f, c.g + (1 - c.g) * 0.2f, c.b + (1 - c.b) * 0.2f, alpha};
  return c;
}

namespace {

bool isOverlay(const engine::GameObject& o) {
  for (const engine::Component* c : o.components())
    if (c->typeName() == "CrashEffectScript") return true;
  return false;
}

}  // namespace

std::optional<int> UiRenderer::opaqueCover(const engine::Scene& scene, int width, int height) {
  std::optional<int> cover;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  if (width <= 0 || height <= 0) return cover;
  scene.findAllInto(widgets_);
  for (const engine::UIWidget* w : widgets_) {
    const auto* sprite = dynamic_cast<const engine::UISprite*>(w);
    if (!sprite || (cover && w->depth <= *cover)) continue;
    const engine::GameObject& o = w->gameObject();
    // A plain colour at full opacity: a picture or panel may have see-through pixels.
    if (!w->enabled || !o.activeInHierarchy() || o.destroyed() || !sprite->image.empty() || w->picture ||
        sprite->fillAmount < 1 || w->effectiveAlpha() < 1 || isOverlay(o))
      continue;
    const engine::ScreenRect r = w->screenRect(W, H);
    if (r.x > 0 || r.y > 0 || r.x + r.w < W || r.y + r.h < H) continue;
    bool clipped = false;
    for (const engine::GameObject* p = o.parent(); p && !clipped; p = p->parent())
      if (const auto* panel = p->get<engine::UIPanel>(); panel && panel->clipping) clipped = true;
    if (!clipped) cover = w->depth;
  }
  return cover;
}

int UiRenderer::draw(const engine::Scene& scene, int width, int height, std::optional<int> cover) {
  const int drawn = build(scene, width, height, cover, false);
  drawRest();
  return drawn;
}

int UiRenderer::build(const engine::Scene& scene, int width, int height, std::optional<int> cover, bool opaqueFirst) {
  ++frame_;
  width_ = width;
  height_ = height;
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  scale_ = engine::UIWidget::scaleIn(scene, W, H);

  items_.clear();
  size_t seq = 0;
  scene.findAllInto(widgets_);
  prepareIcons();
  for (engine::UIWidget* w : widgets_) {
    ++seq;
    const engine::GameObject& o = w->gameObject();
    if (!w->enabled || !o.activeInHierarchy() || o.destroyed()) continue;
    if (dynamic_cast<const engine::UIPanel*>(w)) continue;  // panels only clip
    Item it{w, w->depth, isOverlay(o), seq, {}, false};
    if (!it.overlay && cover && w->depth < *cover) continue;  // under a page that hides it
    // Clip windows of every clipping panel above the widget.
    for (const engine::GameObject* p = o.parent(); p; p = p->parent()) {
      const auto* panel = p->get<engine::UIPanel>();
      if (!panel || !panel->clipping) continue;
      engine::ScreenRect pr = panel->screenRect(W, H);
      float cx = pr.x + pr.w * 0.5f + panel->clipCenter.x * scale_;
      float cy = pr.y + pr.h * 0.5f + panel->clipCenter.y * scale_;
      engine::ScreenRect cr{cx - panel->clipSize.x * scale_ * 0.5f, cy - panel->clipSize.y * scale_ * 0.5f,
                            panel->clipSize.x * scale_, panel->clipSize.y * scale_};
      it.clip = it.clipped ? intersect(it.clip, cr) : cr;
      it.clipped = true;
    }
    if (it.clipped && (it.clip.w <= 0 || it.clip.h <= 0)) continue;
    items_.push_back(it);
  }
  // seq is unique, so the order is total and a plain sort gives what a stable one would.
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.overlay != b.overlay) return b.overlay;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.seq < b.seq;
  });

  batch_.clear();
  batches_.clear();
  batchStart_ = 0;
  batchSolid_ = false;
  boundTex_ = 0;
  clipOn_ = false;

  int drawn = 0;
  for (const Item& it : items_) {
    const engine::UIWidget* w = it.w;
    float alpha = w->effectiveAlpha();
    if (alpha <= 0.002f) continue;
    setClip(it.clipped, it.clip);
    engine::ScreenRect r = w->screenRect(W, H);
    // Widgets parked far off screen (hidden icons) cost nothing, not even their text.
    if (r.x > 2 * W || r.x + r.w < -W || r.y > 2 * H || r.y + r.h < -H) continue;
    glm::vec4 c(w->color.r, w->color.g, w->color.b, alpha);
    if (w->picture && w->picture->width > 0 && w->picture->height > 0) {
      // A downloaded picture fills the widget's rectangle (a button's caption goes on top), or
      // keeps its shape inside it on a dark ground.
      engine::ScreenRect pr = r;
      if (w->keepAspect) {
        quad(r.x, r.y, r.w, r.h, 0, 0, 1, 1, glm::vec4(0.02f, 0.03f, 0.07f, alpha), white_);
        const float k = std::min(r.w / static_cast<float>(w->picture->width), r.h / static_cast<float>(w->picture->height));
        pr.w = static_cast<float>(w->picture->width) * k;
        pr.h = static_cast<float>(w->picture->height) * k;
        pr.x = r.x + (r.w - pr.w) * 0.5f;
        pr.y = r.y + (r.h - pr.h) * 0.5f;
      }
      quad(pr.x, pr.y, pr.w, pr.h, 0, 0, 1, 1, glm::vec4(1, 1, 1, alpha), picture(*w->picture)->id);
      if (const auto* button = dynamic_cast<const engine::UIButton*>(w); button && !button->caption.empty())
        drawText(button->caption, std::min(r.h * 0.45f, 30 * scale_), true, r, engine::UILabel::Align::Center,
                 glm::vec4(1, 1, 1, alpha));
      ++drawn;
      continue;
    }
    if (const auto* field = dynamic_cast<const engine::UITextField*>(w)) {
      drawTextField(*field, r, c, it);
    } else if (const auto* label = dynamic_cast<const engine::UILabel*>(w)) {
      drawText(label->shownText(), label->fontSize * scale_, label->bold, r, label->align, c, label->wrap,
               label->strikeThrough ? &label->strikeColor : nullptr);
    } else if (const auto* sprite = dynamic_cast<const engine::UISprite*>(w)) {
      float fill = std::clamp(sprite->fillAmount, 0.0f, 1.0f);
      if (sprite->image.empty()) {
        quad(r.x, r.y, r.w * fill, r.h, 0, 0, 1, 1, c, white_);
      } else if (hasIcon(sprite->image)) {
        float s = std::min(r.w, r.h);
        float x = r.x + (r.w - s) * 0.5f, y = r.y + (r.h - s) * 0.5f;
        quad(x, y, s * fill, s, 0, 0, fill, 1, c, icon(sprite->image)->id);
      } else {
        if (fill < 1) setClip(true, it.clipped ? intersect(it.clip, {r.x, r.y, r.w * fill, r.h}) : engine::ScreenRect{r.x, r.y, r.w * fill, r.h});
        nineSlice(r.x, r.y, r.w, r.h, 12 * scale_, c, panel_);
      }
    } else if (const auto* button = dynamic_cast<const engine::UIButton*>(w)) {
      glm::vec4 bg = buttonColour(*button, alpha);
      float dy = button->pressedLook && button->isEnabled ? -2 * scale_ : 0;
      if (!button->image.empty() && hasIcon(button->image)) {
        // A picture button: a tile in the button's colour (and state), the picture on it in
        // its own colours; a white picture turns dark on a light tile.
        float s = std::min(r.w, r.h);
        float x = r.x + (r.w - s) * 0.5f, y = r.y + dy + (r.h - s) * 0.5f;
        nineSlice(x, y, s, s, s * 0.22f, bg, panel_);
        glm::vec4 ic(1, 1, 1, bg.a);
        if (iconIsWhite(button->image) && luminance(bg) > 0.6f) ic = glm::vec4(0.12f, 0.12f, 0.14f, bg.a);
        if (!button->isEnabled) ic = glm::vec4(0.8f, 0.8f, 0.8f, bg.a);
        float inset = s * 0.14f;
        quad(x + inset, y + inset, s - 2 * inset, s - 2 * inset, 0, 0, 1, 1, ic, icon(button->image)->id);
      } else {
        nineSlice(r.x, r.y + dy, r.w, r.h, 14 * scale_, bg, panel_);
      }
      if (!button->caption.empty()) {
        glm::vec4 tc = luminance(bg) > 0.6f ? glm::vec4(0.08f, 0.08f, 0.1f, bg.a) : glm::vec4(1, 1, 1, bg.a);
        float px = std::min(r.h * 0.45f, 30 * scale_);
        // A caption never spills past its button: a long one is set smaller.
        if (const Texture* t = text(button->caption, std::max(6, static_cast<int>(std::lround(px))), true)) {
          const float room = r.w - 14 * scale_;
          if (t->w > room && room > 0) px *= room / static_cast<float>(t->w);
        }
        drawText(button->caption, px, true, {r.x, r.y + dy, r.w, r.h}, engine::UILabel::Align::Center, tc);
      }
    } else {
      continue;
    }
    ++drawn;
  }
  // The keyboard / gamepad focus: a cyan frame with heavier corners on a dark rim around the
  // focused button, over the page. Its colour and shape are its own: no page's selection
  // highlight (gold) or button looks like it. The main scene decides it; an ad's layer, drawn
  // after, shows it when the focus is on its button.
  if (&scene != engine::Overlay::scene) focus_ = engine::UIFocus::focused(scene);
  if (focus_ && std::find(widgets_.begin(), widgets_.end(), static_cast<const engine::UIWidget*>(focus_)) != widgets_.end()) {
    setClip(false, {});
    const engine::ScreenRect r = focus_->screenRect(W, H);
    const float t = std::max(2.0f, 3 * scale_), g = 4 * scale_, rim = std::max(1.0f, 2 * scale_);
    auto ring = [&](float gap, float th, const glm::vec4& c) {
      quad(r.x - gap - th, r.y - gap - th, r.w + 2 * (gap + th), th, 0, 0, 1, 1, c, white_);
      quad(r.x - gap - th, r.y + r.h + gap, r.w + 2 * (gap + th), th, 0, 0, 1, 1, c, white_);
      quad(r.x - gap - th, r.y - gap, th, r.h + 2 * gap, 0, 0, 1, 1, c, white_);
      quad(r.x + r.w + gap, r.y - gap, th, r.h + 2 * gap, 0, 0, 1, 1, c, white_);
    };
    const glm::vec4 cyan(0.25f, 0.9f, 1.0f, 1.0f), dark(0.02f, 0.03f, 0.08f, 0.9f);
    ring(g + t, rim, dark);
    ring(g, t, cyan);
    ring(g - rim, rim, dark);
    // Corner brackets, twice as heavy, a quarter of the shorter side long.
    const float c = 2 * t, len = std::min(r.w, r.h) * 0.25f + g + c;
    const float x0 = r.x - g - c, x1 = r.x + r.w + g, y0 = r.y - g - c, y1 = r.y + r.h + g;
    for (const auto& [x, y, dx, dy] : {std::array<float, 4>{x0, y0, 1, 1}, {x1, y0, -1, 1}, {x0, y1, 1, -1}, {x1, y1, -1, -1}}) {
      const float hx = dx > 0 ? x : x + c - len, vy = dy > 0 ? y : y + c - len;
      quad(hx, y, len, c, 0, 0, 1, 1, cyan, white_);
      quad(x, vy, c, len, 0, 0, 1, 1, cyan, white_);
    }
  }
  flush();
  setClip(false, {});
  // Without a solid batch the order would only add depth tests.
  opaqueFirst_ = opaqueFirst && batches_.size() < kOrderedBatches &&
                 std::any_of(batches_.begin(), batches_.end(), [](const Batch& b) { return b.solid; });
  if (!opaqueFirst_) cutHoles();
  // One upload for the whole frame.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)), batch_.data(), GL_STREAM_DRAW);
  evict();
  return drawn;
}

}  // namespace desktop
