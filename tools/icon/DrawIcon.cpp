// Draws the game's application icon from a few flat shapes: the three lanes running to a night
// skyline and a gold coin. One list of shapes gives both the scalable SVG and the PNGs, so the
// sizes always show the same picture and no outside artwork is needed.
//   velmora-draw-icon OUT_DIR     writes OUT_DIR/scalable/velmora.svg and OUT_DIR/NxN/velmora.png
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr float kBox = 256;  // the shapes' coordinates are in a 256 x 256 box

struct Rgba {
  uint8_t r, g, b, a = 255;
};

struct Point {
  float x, y;
};

// A filled shape: a polygon, a circle (centre, radius) or a rounded rectangle (corners, radius).
// `bottom` differs from `top` for a vertical gradient over the shape's own height.
struct Shape {
  enum Kind { Polygon, Circle, RoundRect } kind;
  std::vector<Point> pts;
  float radius = 0;
  Rgba top, bottom;

  float y0() const {
    float m = pts[0].y;
    for (const Point& p : pts) m = std::min(m, p.y);
    return kind == Circle ? pts[0].y - radius : m;
  }
  float y1() const {
    float m = pts[0].y;
    for (const Point& p : pts) m = std::max(m, p.y);
    return kind == Circle ? pts[0].y + radius : m;
  }
  bool inside(float x, float y) const {
    if (kind == Circle) return (x - pts[0].x) * (x - pts[0].x) + (y - pts[0].y) * (y - pts[0].y) <= radius * radius;
    if (kind == RoundRect) {
      const float cx = std::clamp(x, pts[0].x + radius, pts[1].x - radius);
      const float cy = std::clamp(y, pts[0].y + radius, pts[1].y - radius);
      return x >= pts[0].x && x <= pts[1].x && y >= pts[0].y && y <= pts[1].y &&
             (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    }
    bool in = false;  // even-odd crossings
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
      if ((pts[i].y > y) != (pts[j].y > y) &&
          x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
        in = !in;
    return in;
  }
  Rgba colourAt(float y) const {
    const float t = std::clamp((y - y0()) / std::max(1.0f, y1() - y0()), 0.0f, 1.0f);
    auto m = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
    return {m(top.r, bottom.r), m(top.g, bottom.g), m(top.b, bottom.b), m(top.a, bottom.a)};
  }
};

Shape poly(std::vector<Point> p, Rgba c) { return {Shape::Polygon, std::move(p), 0, c, c}; }
Shape circle(float x, float y, float r, Rgba c) { return {Shape::Circle, {{x, y}}, r, c, c}; }

std::vector<Shape> icon() {
  const Rgba gold{255, 200, 40}, deepGold{200, 130, 20}, white{250, 250, 250}, wall{40, 30, 80};
  std::vector<Shape> s;
  s.push_back({Shape::RoundRect, {{8, 8}, {248, 248}}, 48, {20, 18, 60}, {110, 50, 130}});
  const float widths[] = {26, 34, 22, 30, 24, 36, 28};
  const float heights[] = {30, 52, 40, 64, 36, 48, 28};
  float x = 30;
  for (int i = 0; i < 7; ++i) {  // the skyline standing on the horizon
    s.push_back(poly({{x, 96 - heights[i]}, {x + widths[i] - 3, 96 - heights[i]}, {x + widths[i] - 3, 96}, {x, 96}}, wall));
    x += widths[i];
  }
  s.push_back(poly({{16, 92}, {240, 92}, {240, 97}, {16, 97}}, {255, 150, 80}));  // glow on the horizon
  // The road from the horizon to the front edge; its lanes' dividers are dashes that widen.
  auto edge = [](float t, float side) {  // side 0 = left edge, 1 = right edge
    const float left = 112 + (40 - 112) * t, right = 144 + (216 - 144) * t;
    return left + (right - left) * side;
  };
  s.push_back({Shape::Polygon, {{112, 97}, {144, 97}, {216, 236}, {40, 236}}, 0, {70, 70, 86}, {40, 40, 52}});
  for (float side : {1.0f / 3, 2.0f / 3})
    for (auto [t0, t1] : {std::pair{0.05f, 0.18f}, {0.32f, 0.5f}, {0.66f, 0.93f}}) {
      const float w0 = 1 + t0 * 4, w1 = 1 + t1 * 4;
      const float ya = 97 + t0 * 139, yb = 97 + t1 * 139;
      s.push_back(poly({{edge(t0, side) - w0, ya}, {edge(t0, side) + w0, ya}, {edge(t1, side) + w1, yb},
                        {edge(t1, side) - w1, yb}},
                       white));
    }
  // The coin, with its rim and a V struck on it.
  s.push_back(circle(128, 150, 44, deepGold));
  s.push_back(circle(128, 150, 36, gold));
  s.push_back(poly({{104, 124}, {118, 124}, {128, 158}, {138, 124}, {152, 124}, {134, 178}, {122, 178}}, deepGold));
  return s;
}

std::string hex(Rgba c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", c.r, c.g, c.b);
  return b;
}

std::string svg(const std::vector<Shape>& shapes) {
  std::string defs, body;
  int gradients = 0;
  for (const Shape& s : shapes) {
    std::string fill = hex(s.top);
    if (s.bottom.r != s.top.r || s.bottom.g != s.top.g || s.bottom.b != s.top.b) {
      const std::string id = "g" + std::to_string(++gradients);
      // Over the shape's own height, as the PNGs shade it.
      defs += "    <linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" +
              std::to_string(s.y0()) + "\" x2=\"0\" y2=\"" + std::to_string(s.y1()) + "\"><stop offset=\"0\" stop-color=\"" +
              hex(s.top) + "\"/><stop offset=\"1\" stop-color=\"" + hex(s.bottom) + "\"/></linearGradient>\n";
      fill = "url(#" + id + ")";
    }
    char b[256];
    if (s.kind == Shape::Circle) {
      std::snprintf(b, sizeof b, "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"%s\"/>\n", s.pts[0].x, s.pts[0].y, s.radius,
                    fill.c_str());
      body += b;
    } else if (s.kind == Shape::RoundRect) {
      std::snprintf(b, sizeof b, "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n", s.pts[0].x,
                    s.pts[0].y, s.pts[1].x - s.pts[0].x, s.pts[1].y - s.pts[0].y, s.radius, fill.c_str());
      body += b;
    } else {
      body += "  <polygon points=\"";
      for (const Point& p : s.pts) {
        std::snprintf(b, sizeof b, "%g,%g ", p.x, p.y);
        body += b;
      }
      body.pop_back();
      body += "\" fill=\"" + fill + "\"/>\n";
    }
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
         "  <defs>\n" + defs + "  </defs>\n" + body + "</svg>\n";
}

// Each pixel takes 4 x 4 samples; a shape covers the share of them inside it, blended over what
// lies below (straight alpha).
std::vector<uint8_t> raster(const std::vector<Shape>& shapes, int size) {
  std::vector<float> px(static_cast<size_t>(size) * size * 4, 0.0f);
  const float scale = kBox / size;
  for (const Shape& s : shapes)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += s.inside((x + (sx + 0.5f) / 4) * scale, (y + (sy + 0.5f) / 4) * scale);
        if (hits == 0) continue;
        const Rgba c = s.colourAt((y + 0.5f) * scale);
        const float a = hits / 16.0f * c.a / 255.0f;
        float* p = &px[(static_cast<size_t>(y) * size + x) * 4];
        const float outA = a + p[3] * (1 - a);
        const float rgb[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
        for (int k = 0; k < 3; ++k) p[k] = outA > 0 ? (rgb[k] * a + p[k] * p[3] * (1 - a)) / outA : 0;
        p[3] = outA;
      }
  std::vector<uint8_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) out[i] = static_cast<uint8_t>(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-draw-icon OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::vector<Shape> shapes = icon();
  bool ok = true;
  std::filesystem::create_directories(out / "scalable");
  std::ofstream(out / "scalable" / "velmora.svg") << svg(shapes);
  for (int size : {64, 128, 256}) {
    const std::filesystem::path dir = out / (std::to_string(size) + "x" + std::to_string(size));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> img = raster(shapes, size);
    ok = stbi_write_png((dir / "velmora.png").string().c_str(), size, size, 4, img.data(), size * 4) != 0 && ok;
  }
  if (!ok) std::fprintf(stderr, "velmora-draw-icon: could not write the icons in %s\n", out.string().c_str());
  return ok ? 0 : 1;
}
