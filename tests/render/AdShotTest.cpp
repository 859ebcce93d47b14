// Screenshots of the ads and the promotion page as the built game draws them, against a
// loopback ad and promotion server whose pictures have colours found nowhere else in the game.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RenderSupport.h"

namespace {

using namespace std::chrono_literals;
using render_support::Image;

std::string solidPng(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
  }
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); }, &out,
      w, h, 3, px.data(), w * 3);
  return out;
}

class AdShot : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = render_support::tempDir("ads");
    server_.set_keep_alive_max_count(1);
    server_.Get("/ads/house.php", [](const httplib::Request& req, httplib::Response& res) {
      const std::string f = req.get_param_value("format");
      res.set_content(R"({"id":"t-)" + f + R"(","image":"/ads/creatives/)" + f +
                          R"(.png","link":"https://example.org/","seconds":5})",
                      "application/json");
    });
    server_.Get(R"(/ads/creatives/(\w+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
      // The banner magenta; full-screen ads another colour, so that they are told apart.
      res.set_content(req.matches[1] == "banner" ? solidPng(320, 50, 255, 0, 255) : solidPng(300, 500, 0, 90, 255),
                      "image/png");
    });
    server_.Get("/zunpromo/getpromo/getPromotion.php", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("a~b~" + base() + "/promo/icon.png~d~https://example.org/promo~f", "text/plain");
    });
    server_.Get("/promo/icon_p.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(solidPng(270, 480, 0, 255, 255), "image/png");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(5ms);
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  Image shot(const std::string& script, long frames, const std::vector<std::string>& settings) {
    const std::string png = home_ + "/shot.png", file = home_ + "/script.txt";
    render_support::writeFile(file, script);
    std::vector<std::string> args{"--level", "1", "--memory-profile", "--screenshot", png,
                                  "--frames", std::to_string(frames), "--script", file};
    for (const auto& s : settings) args.insert(args.end(), {"--setting", s});
    return render_support::screenshot(args, home_, png);
  }
  std::string home_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

auto magenta = [](const unsigned char* p) { return render_support::near(p, 255, 0, 255, 8); };
auto cyan = [](const unsigned char* p) { return render_support::near(p, 0, 255, 255, 8); };

// The banner that arrives is drawn at the bottom centre over the main menu, 320 x 50 at the
// reference size, and nowhere else.
TEST_F(AdShot, BannerAtTheBottomCentre) {
  Image img = shot("at 1 set GameScript.isTutorialOn false\n", 20, {"ad_server=" + base()});
  ASSERT_EQ(img.w, 540);
  ASSERT_EQ(img.h, 960);
  const int inside = img.count(110, 905, 430, 955, magenta);
  EXPECT_GT(inside, 320 * 50 * 9 / 10);
  EXPECT_EQ(img.count(0, 0, 540, 900, magenta), 0);
  EXPECT_EQ(img.count(0, 0, 105, 960, magenta) + img.count(435, 0, 540, 960, magenta), 0);
}

// Back from the results page the promotion covers the whole screen, with its skip button.
TEST_F(AdShot, PromotionPageCoversTheScreen) {
  Image img = shot("at 1 set UIManagerScript.previousPage 8\n", 12, {"promo_server=" + base()});
  ASSERT_GT(img.w, 0);
  EXPECT_GT(img.count(0, 0, img.w, img.h, cyan), img.w * img.h * 8 / 10);
  // The skip button at the top right is drawn over the picture.
  EXPECT_LT(img.count(420, 20, 530, 80, cyan), 110 * 60 / 2);
}

}  // namespace
