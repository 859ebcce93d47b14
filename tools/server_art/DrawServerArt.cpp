// Draws the pictures of the sample server folder (the promotion and the house-ad creatives)
// from simple shapes and the built-in bitmap font, so that they need no outside artwork.
//   velmora-draw-server-art OUT_DIR     writes OUT_DIR/promo/*.png and OUT_DIR/creatives/*.png
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Blends each channel from a at t = 0 to b at t = 1, rounding to nearest: 12 and 70 at 0.5 give
// 41. The subtraction is done in int, so a falling channel works too. t must stay within 0 to 1
// for the result to fit a byte.
Rgb mix(Rgb a, Rgb b, float t) {
  auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Rows run from the top left, three bytes a pixel, and start black. There is no alpha: whatever is
// drawn later replaces what lies below, so the order of calls is the order of layers.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 3) {}
  int w() const { return w_; }
  int h() const { return h_; }

  // Points outside the picture are dropped. circle() depends on this, as it does not clip its own
  // bounds.
  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  // Dividing by h_ - 1 makes the last row exactly `bottom` (49 / 49 on a banner 50 high), so the
  // canvas must be at least two rows high.
  void gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) set(x, y, mix(top, bottom, static_cast<float>(y) / (h_ - 1)));
  }
  // x1 and y1 are exclusive, so shapes that share an edge neither overlap nor leave a gap. The
  // bounds are clipped here, and an empty or reversed rectangle draws nothing.
  void rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) set(x, y, c);
  }
  void circle(float cx, float cy, float r, Rgb c) {
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
      for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
  }
  // Darkens a rectangle by a share, so that text over a busy picture stays readable.
  void shade(int x0, int y0, int x1, int y1, float share) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
        uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 3];
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * (1 - share));
      }
  }
  // Text with a dark drop shadow.
  void text(const std::string& s, float cx, float y, float scale, Rgb c) {
    // The shadow goes first so that the letters cover it. It is offset by half a font unit but at
    // least one pixel: 4.5 at scale 9, 1 at scale 1.4.
    const float off = std::max(1.0f, scale / 2);
    plainText(s, cx + off, y + off, scale, Rgb{10, 10, 16});
    plainText(s, cx, y, scale, c);
  }
  // Text of the bitmap font, `scale` pixels a font unit, centred on cx.
  void plainText(const std::string& s, float cx, float y, float scale, Rgb c) {
    // The font library takes a non-const char pointer, hence the copy.
    std::string copy = s;
    const float width = stb_easy_font_width(copy.data()) * scale;
    // A quad takes 64 bytes, so this holds 1024 of them; the library cuts off longer text.
    std::vector<char> buf(64 * 1024);
    const int quads = stb_easy_font_print(0, 0, copy.data(), nullptr, buf.data(), static_cast<int>(buf.size()));
    const float* v = reinterpret_cast<const float*>(buf.data());
    const float x0 = cx - width / 2;
    for (int q = 0; q < quads; ++q) {
      const float* a = v + q * 16;  // four vertices of x, y, z, colour
      // Two vertices of four floats further on is the corner opposite `a`, which is enough to fill
      // the quad as a rectangle.
      const float* b = a + 8;
      rect(static_cast<int>(x0 + a[0] * scale), static_cast<int>(y + a[1] * scale), static_cast<int>(x0 + b[0] * scale),
           static_cast<int>(y + b[1] * scale), c);
    }
  }
  // Makes the target folder if needed and reports the result on stdout; false means that the PNG
  // could not be written.
  bool save(const std::filesystem::path& p) const {
    std::filesystem::create_directories(p.parent_path());
    const bool ok = stbi_write_png(p.string().c_str(), w_, h_, 3, px_.data(), w_ * 3) != 0;
    std::printf("%s %s\n", ok ? "wrote" : "could not write", p.string().c_str());
    return ok;
  }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

const Rgb kNight{12, 14, 40}, kDusk{70, 40, 110}, kGold{255, 200, 40}, kWhite{250, 250, 250},
    kDark{20, 20, 28}, kRoad{60, 60, 70}, kRed{220, 50, 60}, kSky{90, 170, 240}, kGreen{60, 180, 90};

// A row of buildings with lit windows, standing on `base`.
void skyline(Canvas& c, int base, unsigned seed, Rgb wall, Rgb window) {
  int x = 0;
  while (x < c.w()) {
    // A small generator in wrapping unsigned arithmetic: the same seed gives the same row of
    // buildings in every run. Seed 7 first becomes 3429651764, which makes a building 67 wide and
    // 192 high.
    seed = seed * 1103515245u + 12345u;
    const int bw = 40 + static_cast<int>((seed >> 8) % 50);
    // Heights run from 120 to 379. A building taller than `base` is cut off at the top edge by
    // rect().
    const int bh = 120 + static_cast<int>((seed >> 16) % 260);
    c.rect(x, base - bh, x + bw - 4, base, wall);
    // The limits keep each window inside its wall. Along a row the sum grows by 98 a window, so
    // its remainder by 5 shifts by 3 and one window in five stays dark.
    for (int wy = base - bh + 12; wy < base - 12; wy += 22)
      for (int wx = x + 8; wx < x + bw - 14; wx += 14)
        if (((wx * 7 + wy * 13 + static_cast<int>(seed)) % 5) != 0) c.rect(wx, wy, wx + 6, wy + 10, window);
    // The wall was drawn 4 pixels narrower than this step, which leaves a gap of sky between
    // neighbours.
    x += bw;
  }
}

// The three lanes running off to the horizon.
void road(Canvas& c, int horizon) {
  const float cx = c.w() / 2.0f;
  for (int y = horizon; y < c.h(); ++y) {
    const float t = static_cast<float>(y - horizon) / (c.h() - horizon);
    // Half the road's width on this row, growing evenly from 20 pixels at the horizon. On a canvas
    // 540 wide it is about 209 halfway down, and near the bottom it passes the edges, where rect()
    // clips it.
    const float half = 20 + t * c.w() * 0.7f;
    c.rect(static_cast<int>(cx - half), y, static_cast<int>(cx + half), y + 1, kRoad);
    for (int lane = -1; lane <= 1; lane += 2) {
      // A third of the half width either side of the centre splits the road into three equal
      // lanes.
      const float lx = cx + lane * half / 3;
      // Forty bands from horizon to bottom, every other one painted: dashes of 10 rows when the
      // road is 400 rows high. They widen towards the viewer.
      if (static_cast<int>(t * 40) % 2 == 0) c.rect(static_cast<int>(lx - 1 - t * 3), y, static_cast<int>(lx + 1 + t * 3), y + 1, kWhite);
    }
  }
}

// The rim colour goes down first, the smaller face leaves a ring of it showing, and the bar is
// struck on top.
void coin(Canvas& c, float x, float y, float r) {
  c.circle(x, y, r, Rgb{200, 140, 20});
  c.circle(x, y, r * 0.8f, kGold);
  c.rect(static_cast<int>(x - r * 0.15f), static_cast<int>(y - r * 0.5f), static_cast<int>(x + r * 0.15f),
         static_cast<int>(y + r * 0.5f), Rgb{200, 140, 20});
}

bool promotion(const std::filesystem::path& out) {
  Canvas full(540, 960);
  full.gradient(kNight, kDusk);
  // The steps of 197 and 83 scatter the stars without a random source, all in the top 420 rows.
  // The moon and buildings come later and cover those behind them.
  for (int i = 0; i < 80; ++i) full.set((i * 197) % 540, (i * 83) % 420, kWhite);
  full.circle(420, 140, 50, Rgb{240, 235, 200});
  skyline(full, 560, 7, Rgb{30, 26, 60}, kGold);
  full.rect(0, 560, 540, 960, kDark);
  road(full, 560);
  // Shading has to come before the two title lines, or it would darken them as well.
  full.shade(0, 215, 540, 390, 0.5f);
  full.text("VELMORA", 270, 230, 9, kWhite);
  full.text("NIGHTS", 270, 320, 7, kGold);
  full.shade(0, 405, 540, 455, 0.6f);
  full.text("RUN THE CITY AFTER DARK", 270, 420, 3, kWhite);
  full.text("PRESS GO TO PLAY", 270, 860, 3, kGold);
  Canvas icon(128, 128);
  icon.gradient(kNight, kDusk);
  icon.circle(92, 34, 16, Rgb{240, 235, 200});
  skyline(icon, 100, 3, Rgb{30, 26, 60}, kGold);
  icon.rect(0, 100, 128, 128, kDark);
  icon.text("VN", 64, 40, 4, kWhite);
  return full.save(out / "promo" / "velmora_nights_p.png") && icon.save(out / "promo" / "velmora_nights.png");
}

bool banners(const std::filesystem::path& out) {
  Canvas coins(320, 50);
  coins.gradient(Rgb{120, 60, 10}, Rgb{60, 30, 5});
  // Centres 16 apart with a radius of 12 make the coins overlap, each lying on the one before.
  for (int i = 0; i < 3; ++i) coin(coins, 22.0f + i * 16, 25, 12);
  coins.text("DOUBLE YOUR COINS", 190, 12, 2, kGold);
  coins.text("UPGRADE THE MAGNET", 190, 30, 1.4f, kWhite);
  Canvas missions(320, 50);
  missions.gradient(Rgb{20, 60, 120}, Rgb{10, 30, 70});
  for (int i = 0; i < 4; ++i) missions.circle(20.0f + i * 14, 25, 5, i < 2 ? kGreen : kWhite);
  missions.text("FINISH THE MISSION PACK", 200, 12, 1.6f, kWhite);
  missions.text("X5 SCORE WAITS", 200, 30, 1.6f, kGold);
  return coins.save(out / "creatives" / "banner_coins.png") && missions.save(out / "creatives" / "banner_missions.png");
}

bool fullScreens(const std::filesystem::path& out) {
  Canvas bike(540, 960);
  bike.gradient(Rgb{250, 120, 40}, Rgb{120, 20, 60});
  skyline(bike, 600, 11, Rgb{90, 20, 50}, Rgb{255, 220, 120});
  bike.rect(0, 600, 540, 960, kDark);
  road(bike, 600);
  // The bike: two wheels and a frame.
  bike.circle(200, 800, 60, kDark);
  // The smaller grey disc leaves a dark tyre 16 pixels thick. The frame is drawn after the wheels
  // and so covers their tops.
  bike.circle(200, 800, 44, Rgb{120, 120, 130});
  bike.circle(360, 800, 60, kDark);
  bike.circle(360, 800, 44, Rgb{120, 120, 130});
  bike.rect(200, 720, 370, 760, kRed);
  bike.rect(330, 680, 350, 740, kRed);
  bike.text("SUPER BIKE", 270, 200, 8, kWhite);
  bike.shade(0, 285, 540, 395, 0.55f);
  bike.text("RIDE THROUGH EVERY TRUCK", 270, 300, 3, kWhite);
  bike.text("IN THE STORE NOW", 270, 360, 3, kGold);
  Canvas glider(540, 960);
  glider.gradient(kSky, Rgb{230, 240, 255});
  for (int i = 0; i < 5; ++i) glider.circle(80.0f + i * 100, 200.0f + (i % 2) * 60, 40, kWhite);
  // The glider: a wide red wing over the street.
  for (int y = 0; y < 60; ++y) glider.rect(150 + y, 450 + y, 390 - y, 451 + y, kRed);
  skyline(glider, 860, 5, Rgb{70, 90, 130}, Rgb{200, 220, 250});
  glider.rect(0, 860, 540, 960, kDark);
  // Drawn after the skyline, so that no building hides a coin.
  for (int i = 0; i < 6; ++i) coin(glider, 90.0f + i * 72, 620, 18);
  glider.text("GLIDE FOR COINS", 270, 90, 5, kWhite);
  glider.shade(0, 705, 540, 755, 0.6f);
  glider.text("WATCH TO EARN A REVIVE", 270, 720, 3, kWhite);
  return bike.save(out / "creatives" / "full_bike.png") && glider.save(out / "creatives" / "video_glider.png");
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: velmora-draw-server-art OUT_DIR\n"
      "Draws the pictures of a velmora-server data folder from simple shapes and a built-in font:\n"
      "OUT_DIR/promo/*.png (the promotion) and OUT_DIR/creatives/*.png (the house ads), as named\n"
      "by the sample promotion.json and house_ads.json.\n";
  // Checked before the argument is used as a folder; otherwise --help would become the name of
  // one.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // The groups run in order and stop at the first that fails, so later pictures are then not
  // written and the exit status is 1.
  return promotion(out) && banners(out) && fullScreens(out) ? 0 : 1;
}
