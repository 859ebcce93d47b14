/*
 * Draws small icons in code, picked by words found in a name. The lowercased name selects a list
 * of coloured layers, ordered back to front, each with a signed distance function that is negative
 * inside its shape. renderIcon samples these at every pixel centre and blends them into an RGBA
 * image, using a rounded white panel when no word matches. hasIcon and iconIsWhite answer from the
 * same lists through a cache, so changing a name test changes both the picture and the answers.
 */
#include "platform/desktop/Icons.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>

#include <glm/glm.hpp>

namespace desktop {

namespace {

using glm::vec2;
using glm::vec4;

// Signed distances in icon units (the icon spans -1 .. 1, y up).
float circle(vec2 p, vec2 c, float r) { return glm::length(p - c) - r; }
// half includes the rounding: q is measured from a box shrunk by r, and subtracting r grows it
// back. With half {1, 1} and r 0.25 around the origin, the point (1, 0) gives distance 0, while
// the corner (1, 1) gives about 0.10 and lies outside.
float roundBox(vec2 p, vec2 c, vec2 half, float r) {
  vec2 q = glm::abs(p - c) - half + vec2(r);
  return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
// Clamping h to 0..1 picks the nearest point between a and b, which gives round ends of radius
// thick and a stroke twice thick wide. a and b must differ, or the division is by zero.
float segment(vec2 p, vec2 a, vec2 b, float thick) {
  vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - thick;
}
// Convex polygon (counter-clockwise): the largest signed distance to its edges.
float polygon(vec2 p, std::initializer_list<vec2> pts) {
  std::vector<vec2> v(pts);
  float d = -1e9f;
  for (size_t i = 0; i < v.size(); ++i) {
    vec2 a = v[i], b = v[(i + 1) % v.size()];
    vec2 e = glm::normalize(b - a);
    vec2 n(e.y, -e.x);  // outward for a counter-clockwise polygon
    // A point is inside only when it is behind all the edges, hence the maximum. Points listed
    // clockwise would flip the normals and break the sign. Beyond a corner the value is smaller
    // than the true distance.
    d = std::max(d, glm::dot(p - a, n));
  }
  return d;
}
float star(vec2 p, float r) {
  // Union of five triangles from the centre out to each tip.
  float d = 1e9f;
  // Tips sit 72 degrees apart, starting straight up, with notches 36 degrees to either side at 0.4
  // of the radius. Each arm is passed as right notch, tip, left notch, centre, the
  // counter-clockwise order polygon needs.
  for (int i = 0; i < 5; ++i) {
    float a = 1.5707963f + i * 1.2566371f;
    vec2 tip(std::cos(a) * r, std::sin(a) * r);
    vec2 l(std::cos(a + 0.6283185f) * r * 0.4f, std::sin(a + 0.6283185f) * r * 0.4f);
    vec2 q(std::cos(a - 0.6283185f) * r * 0.4f, std::sin(a - 0.6283185f) * r * 0.4f);
    d = std::min(d, polygon(p, {q, tip, l, vec2(0)}));
  }
  return d;
}

struct Layer {
  std::function<float(vec2)> sdf;
  vec4 color;
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

const vec4 kWhite(1, 1, 1, 1), kGold(1.0f, 0.78f, 0.1f, 1), kDarkGold(0.85f, 0.55f, 0.05f, 1), kInk(0.1f, 0.1f, 0.12f, 1);

// A hand with the index finger stretched, up or (for pointing at a button below) down, on a
// dark outline so that it reads over any background.
std::vector<Layer> handLayers(bool down) {
  // Negating y flips the sample point, which turns the drawing upside down without a second set of
  // coordinates. Subtracting grow pushes the edge outwards, so 0.08 yields the dark rim and 0 the
  // hand itself.
  auto shape = [down](vec2 p, float grow) {
    if (down) p.y = -p.y;
    float palm = roundBox(p, {0.05f, -0.35f}, {0.42f, 0.38f}, 0.18f);
    float finger = roundBox(p, {-0.2f, 0.3f}, {0.13f, 0.5f}, 0.12f);
    float thumb = segment(p, {0.35f, -0.2f}, {0.62f, 0.12f}, 0.12f);
    return std::min({palm, finger, thumb}) - grow;
  };
  return {{[shape](vec2 p) { return shape(p, 0.08f); }, kInk},
          {[shape](vec2 p) { return shape(p, 0.0f); }, vec4(0.98f, 0.84f, 0.68f, 1)},
          {[down](vec2 p) {
             if (down) p.y = -p.y;
             return std::min(segment(p, {-0.02f, -0.05f}, {0.34f, -0.05f}, 0.025f),
                             segment(p, {-0.02f, -0.3f}, {0.34f, -0.3f}, 0.025f));
           },
           vec4(0.75f, 0.55f, 0.42f, 1)}};
}

// n must already be lower case. Tests look for substrings and the first match wins, so order
// matters: a name with both mega and coin must be caught before the plain coin test, and start,
// which contains star, before the star test.
std::vector<Layer> layersFor(const std::string& n) {
  using L = std::vector<Layer>;
  if (has(n, "mega") && has(n, "coin"))
    return L{{[](vec2 p) { return circle(p, {0, 0}, 0.95f); }, kDarkGold},
             {[](vec2 p) { return circle(p, {0, 0}, 0.78f); }, kGold},
             {[](vec2 p) { return star(p, 0.6f); }, vec4(1, 0.95f, 0.7f, 1)}};
  if (has(n, "coin"))
    return L{{[](vec2 p) { return circle(p, {0, 0}, 0.95f); }, kDarkGold},
             {[](vec2 p) { return circle(p, {0, 0}, 0.75f); }, kGold},
             {[](vec2 p) { return roundBox(p, {0, 0}, {0.12f, 0.45f}, 0.05f); }, kDarkGold}};
  if (has(n, "diamond") || has(n, "gem"))
    return L{{[](vec2 p) { return polygon(p, {{0, -0.95f}, {0.8f, 0.2f}, {0.5f, 0.7f}, {-0.5f, 0.7f}, {-0.8f, 0.2f}}); },
              vec4(0.3f, 0.79f, 0.94f, 1)},
             {[](vec2 p) { return polygon(p, {{0, -0.6f}, {0.45f, 0.2f}, {0, 0.6f}, {-0.45f, 0.2f}}); },
              vec4(0.7f, 0.93f, 1, 1)}};
  if (has(n, "pause"))
    return L{{[](vec2 p) { return roundBox(p, {-0.35f, 0}, {0.18f, 0.7f}, 0.06f); }, kWhite},
             {[](vec2 p) { return roundBox(p, {0.35f, 0}, {0.18f, 0.7f}, 0.06f); }, kWhite}};
  if (has(n, "sound") || has(n, "music") || has(n, "speaker")) {
    bool off = has(n, "off") || has(n, "mute");
    L l{{[](vec2 p) { return roundBox(p, {-0.55f, 0}, {0.2f, 0.25f}, 0.04f); }, kWhite},
        {[](vec2 p) { return polygon(p, {{-0.45f, -0.25f}, {0.05f, -0.7f}, {0.05f, 0.7f}, {-0.45f, 0.25f}}); }, kWhite}};
    if (off) {
      l.push_back({[](vec2 p) { return segment(p, {0.3f, -0.35f}, {0.85f, 0.35f}, 0.08f); }, vec4(0.9f, 0.2f, 0.2f, 1)});
      l.push_back({[](vec2 p) { return segment(p, {0.3f, 0.35f}, {0.85f, -0.35f}, 0.08f); }, vec4(0.9f, 0.2f, 0.2f, 1)});
    } else {
      // The maximum intersects two shapes, a ring of radius 0.45 and half-width 0.07 and the
      // half-plane right of x = 0.25, which leaves an arc opening towards the speaker.
      l.push_back({[](vec2 p) {
                     float r = glm::length(p - vec2(0.05f, 0));
                     return std::max(std::fabs(r - 0.45f) - 0.07f, -(p.x - 0.25f));
                   },
                   kWhite});
      l.push_back({[](vec2 p) {
                     float r = glm::length(p - vec2(0.05f, 0));
                     return std::max(std::fabs(r - 0.75f) - 0.07f, -(p.x - 0.4f));
                   },
                   kWhite});
    }
    return l;
  }
  if (has(n, "play") || has(n, "resume") || has(n, "start"))
    return L{{[](vec2 p) { return polygon(p, {{-0.45f, -0.7f}, {0.7f, 0}, {-0.45f, 0.7f}}); }, kWhite}};
  if (has(n, "star"))
    return L{{[](vec2 p) { return star(p, 0.95f); }, kGold}};
  if (has(n, "lock"))
    return L{{[](vec2 p) { return std::fabs(circle(p, {0, 0.25f}, 0.4f)) - 0.1f; }, vec4(0.75f, 0.75f, 0.8f, 1)},
             {[](vec2 p) { return roundBox(p, {0, -0.35f}, {0.6f, 0.45f}, 0.08f); }, kGold}};
  if (has(n, "tick") || has(n, "check") || has(n, "done") || has(n, "complete"))
    return L{{[](vec2 p) { return std::min(segment(p, {-0.6f, 0}, {-0.15f, -0.5f}, 0.14f), segment(p, {-0.15f, -0.5f}, {0.7f, 0.6f}, 0.14f)); },
              vec4(0.3f, 0.85f, 0.35f, 1)}};
  if (has(n, "close") || has(n, "cross") || has(n, "exit") || has(n, "quit"))
    return L{{[](vec2 p) { return std::min(segment(p, {-0.6f, -0.6f}, {0.6f, 0.6f}, 0.14f), segment(p, {-0.6f, 0.6f}, {0.6f, -0.6f}, 0.14f)); },
              kWhite}};
  if (has(n, "hand"))
    return handLayers(has(n, "down"));
  if (has(n, "arrow") || (has(n, "back") && !has(n, "background")) || has(n, "left") || has(n, "right") || has(n, "next") || has(n, "prev")) {
    bool right = has(n, "right") || has(n, "next");
    float s = right ? 1.0f : -1.0f;
    // Up and down arrows are the right arrow turned a quarter.
    int turn = has(n, "arrow_up") ? 1 : has(n, "arrow_down") ? -1 : 0;
    // Without this, arrow_up would keep the leftward mirror s = -1 and point down.
    if (turn != 0) s = 1;
    return L{{[s, turn](vec2 p) {
                // The sample point is turned, not the shape: for turn 1 the point (0, 0.55) maps
                // to (0.55, 0), the tip of the right arrow, so the tip appears at the top.
                if (turn != 0) p = vec2(p.y * static_cast<float>(turn), -p.x * static_cast<float>(turn));
                p.x *= s;
                return std::min(segment(p, {-0.6f, 0}, {0.5f, 0}, 0.12f),
                                std::min(segment(p, {0.55f, 0}, {0.1f, 0.45f}, 0.12f), segment(p, {0.55f, 0}, {0.1f, -0.45f}, 0.12f)));
              },
              kWhite}};
  }
  // The ring spans radii 0.35 to 0.75 and is cut off above y = 0.05, where two legs of the same
  // width begin, so they join into a horseshoe.
  if (has(n, "magnet"))
    return L{{[](vec2 p) {
                float ring = std::fabs(circle(p, {0, 0}, 0.55f)) - 0.2f;
                return std::max(ring, p.y - 0.05f);
              },
              vec4(0.85f, 0.15f, 0.15f, 1)},
             {[](vec2 p) { return std::min(roundBox(p, {-0.55f, 0.35f}, {0.2f, 0.3f}, 0.02f), roundBox(p, {0.55f, 0.35f}, {0.2f, 0.3f}, 0.02f)); },
              vec4(0.85f, 0.15f, 0.15f, 1)},
             {[](vec2 p) { return std::min(roundBox(p, {-0.55f, 0.55f}, {0.2f, 0.12f}, 0.02f), roundBox(p, {0.55f, 0.55f}, {0.2f, 0.12f}, 0.02f)); },
              vec4(0.9f, 0.9f, 0.92f, 1)}};
  if (has(n, "mask"))
    return L{{[](vec2 p) { return roundBox(p, {0, 0.05f}, {0.85f, 0.5f}, 0.4f); }, vec4(0.6f, 0.2f, 0.8f, 1)},
             {[](vec2 p) { return std::min(circle(p, {-0.38f, 0.1f}, 0.18f), circle(p, {0.38f, 0.1f}, 0.18f)); }, kInk}};
  if (has(n, "bike") || has(n, "byke"))
    return L{{[](vec2 p) { return std::min(std::fabs(circle(p, {-0.5f, -0.3f}, 0.35f)) - 0.1f, std::fabs(circle(p, {0.5f, -0.3f}, 0.35f)) - 0.1f); }, kWhite},
             {[](vec2 p) { return std::min(segment(p, {-0.5f, -0.3f}, {0.0f, 0.25f}, 0.09f), segment(p, {0.0f, 0.25f}, {0.5f, -0.3f}, 0.09f)); },
              vec4(0.9f, 0.25f, 0.25f, 1)}};
  if (has(n, "urn") || has(n, "vase"))
    return L{{[](vec2 p) { return circle(p, {0, -0.2f}, 0.55f); }, vec4(0.8f, 0.55f, 0.25f, 1)},
             {[](vec2 p) { return roundBox(p, {0, 0.5f}, {0.22f, 0.3f}, 0.05f); }, vec4(0.8f, 0.55f, 0.25f, 1)},
             {[](vec2 p) { return roundBox(p, {0, 0.8f}, {0.35f, 0.08f}, 0.04f); }, vec4(0.6f, 0.4f, 0.15f, 1)}};
  if (has(n, "punch") || has(n, "fist") || has(n, "attack"))
    return L{{[](vec2 p) { return roundBox(p, {0, -0.05f}, {0.55f, 0.5f}, 0.25f); }, vec4(0.95f, 0.75f, 0.55f, 1)},
             {[](vec2 p) { return std::min(segment(p, {-0.3f, 0.45f}, {-0.3f, 0.1f}, 0.03f), std::min(segment(p, {0, 0.45f}, {0, 0.1f}, 0.03f), segment(p, {0.3f, 0.45f}, {0.3f, 0.1f}, 0.03f))); },
              vec4(0.6f, 0.4f, 0.3f, 1)}};
  if (has(n, "face") || has(n, "tovan") || has(n, "lisel") || has(n, "avatar") || has(n, "player") || has(n, "character")) {
    vec4 hair = has(n, "lisel") ? vec4(0.88f, 0.63f, 0.19f, 1) : vec4(0.23f, 0.15f, 0.09f, 1);
    // Hair and mouth are circles cut by a half-plane: the hair keeps the part of a slightly larger
    // disc above y = 0.25, the mouth the part of a ring below y = -0.3.
    return L{{[](vec2 p) { return circle(p, {0, -0.05f}, 0.75f); }, vec4(0.95f, 0.78f, 0.62f, 1)},
             {[](vec2 p) { return std::max(circle(p, {0, -0.05f}, 0.8f), -(p.y - 0.25f)); }, hair},
             {[](vec2 p) { return std::min(circle(p, {-0.28f, 0.0f}, 0.09f), circle(p, {0.28f, 0.0f}, 0.09f)); }, kInk},
             {[](vec2 p) { return std::max(std::fabs(circle(p, {0, -0.15f}, 0.35f)) - 0.05f, p.y + 0.3f); }, kInk}};
  }
  if (has(n, "skate"))
    return L{{[](vec2 p) { return roundBox(p, {0, 0.1f}, {0.7f, 0.3f}, 0.2f); }, vec4(0.97f, 0.15f, 0.52f, 1)},
             {[](vec2 p) { return std::min(circle(p, {-0.45f, -0.45f}, 0.2f), circle(p, {0.45f, -0.45f}, 0.2f)); }, vec4(1, 0.84f, 0.04f, 1)}};
  if (has(n, "glider") || has(n, "wing"))
    return L{{[](vec2 p) { return polygon(p, {{-0.95f, -0.3f}, {0.95f, -0.3f}, {0, 0.6f}}); }, vec4(1, 0.43f, 0, 1)}};
  return {};
}

}  // namespace

namespace {

// Both questions are asked for every drawn button every frame: the answers are kept by name.
struct IconFacts {
  bool has = false, white = false;
};

// std::less<> lets find take the string_view without building a string. The returned reference
// outlives later inserts because map nodes do not move. Keys keep their case, so Coin and coin are
// stored separately with equal answers.
const IconFacts& factsFor(std::string_view name) {
  static std::map<std::string, IconFacts, std::less<>> known;
  auto it = known.find(name);
  if (it != known.end()) return it->second;
  IconFacts f;
  std::vector<Layer> layers = layersFor(lower(name));
  f.has = !layers.empty();
  // all_of is true for an empty list, so without f.has an unknown name would count as white.
  f.white = f.has && std::all_of(layers.begin(), layers.end(), [](const Layer& l) { return l.color == kWhite; });
  return known.emplace(std::string(name), f).first->second;
}

}  // namespace

bool hasIcon(std::string_view name) { return factsFor(name).has; }

bool iconIsWhite(std::string_view name) { return factsFor(name).white; }

void renderIcon(std::string_view name, int size, std::vector<uint8_t>& rgba) {
  rgba.assign(static_cast<size_t>(size) * size * 4, 0);
  std::vector<Layer> layers = layersFor(lower(name));
  if (layers.empty())  // plain panel with softly rounded corners
    layers.push_back({[](vec2 p) { return roundBox(p, {0, 0}, {1, 1}, 0.25f); }, kWhite});
  const float px = 2.0f / size;  // icon units per pixel
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Samples are taken at pixel centres, with y flipped because row 0 is the top of the image:
      // with size 4, px is 0.5 and the first pixel samples (-0.75, 0.75).
      vec2 p(-1 + (x + 0.5f) * px, 1 - (y + 0.5f) * px);
      vec4 out(0);
      for (const Layer& l : layers) {
        // Dividing by px turns the distance into pixels and gives a one-pixel soft edge: 0.5 on
        // the outline, 1 from half a pixel inside, 0 from half a pixel outside.
        float cover = std::clamp(0.5f - l.sdf(p) / px, 0.0f, 1.0f) * l.color.a;
        // Straight-alpha "over".
        float a = cover + out.a * (1 - cover);
        // Dividing by the combined alpha keeps soft edges in full colour: white at cover 0.5 over
        // nothing stays white with alpha 0.5. The test avoids dividing by zero where nothing
        // covers the pixel yet.
        if (a > 0) out = vec4((glm::vec3(l.color) * cover + glm::vec3(out) * out.a * (1 - cover)) / a, a);
      }
      uint8_t* d = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      // Adding 0.5 rounds instead of truncating, so 0.78 becomes 199, not 198, and 1 still ends at
      // 255.
      for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(std::clamp(out[k], 0.0f, 1.0f) * 255 + 0.5f);
    }
}

}  // namespace desktop
