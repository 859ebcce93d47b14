// The program from outside against a loopback server of the test's own: the requests of the ad
// configuration, the promotion and the house ads with their paths and query order, the answers
// in the profile, and a revive paid by a watched video.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "support/Simulate.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// Both picture paths of the test server answer with these bytes, so a download ends in something
// the picture decoder accepts.
std::string onePixelPng() {
  // 1 x 1, RGB, one red pixel.
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
      0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
      0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is given explicitly because the bytes contain zeros: without it the string would
  // end at the first zero, after 8 bytes.
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

// The server runs in a thread of its own while the test starts the program and waits for it. The
// handler therefore appends to requests_ on a server thread while the test reads it, and both
// sides take mutex_.
class AdsChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    // A connection ends after one request, so no idle one is left for stop() to wait for.
    server_.set_keep_alive_max_count(1);
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // The target still has the query as it was sent, which lets the tests compare the order of
      // the parameters. The branches below go by the path alone.
      std::string target = req.target;
      {
        // The request is noted before a branch is chosen, so one that ends in a 404 is in the list
        // too.
        std::lock_guard lock(mutex_);
        requests_.push_back(target);
      }
      if (req.path == "/ads/getAdv.php") {
        // The number tells the placements apart: e_id 8 is answered with 108 and e_id 13 with 113.
        // The blanks and the line break around it check that the program trims the answer.
        res.set_content("  " + std::to_string(100 + std::stoi(req.get_param_value("e_id"))) + "\n", "text/plain");
      } else if (req.path == "/ads/house.php") {
        // Banner, interstitial and video all get this answer, hence the banner id "v1". The 2
        // seconds are the video length that the revive test counts in frames.
        res.set_content(R"({"id":"v1","image":"/ads/creatives/v.png","link":"https://example.org/","seconds":2})",
                        "application/json");
      } else if (req.path == "/ads/creatives/v.png" || req.path == "/promo/pic_p.png") {
        res.set_content(onePixelPng(), "image/png");
      } else if (req.path == "/zunpromo/getpromo/getPromotion.php") {
        // The third of the six fields names pic.png, but the program has to ask for pic_p.png. The
        // plain name is not served and would end in a 404.
        res.set_content("1~2~" + base() + "/promo/pic.png~4~https://example.org/title~6", "text/plain");
      } else {
        res.status = 404;
      }
    });
    // The system picks a free port. Binding comes before the thread starts, so port_ is known by
    // the time base() and settings() use it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to 200 x 5 ms, one second, so that neither the program's requests nor the stop in
    // TearDown come before the server loop runs.
    for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(5ms);
  }
  void TearDown() override {
    server_.stop();
    // The thread returns from listening once the server is stopped, so the stop has to come first.
    // There is no thread to join when SetUp failed at the port.
    if (thread_.joinable()) thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Hands out a copy made under the lock, so the caller can walk it while the server goes on
  // adding.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The three services share one server and are told apart by their paths.
  std::string settings() const {
    return " --setting ad_server=" + base() + " --setting ad_config_server=" + base() +
           " --setting promo_server=" + base();
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

TEST_F(AdsChecks, RequestsArriveInTheirFormAndAnswersLandInTheProfile) {
  TempProfile profile("ads-checks");
  int status = 0;
  const std::string out = runVelmora("--headless --level 1 --frames 20 --profile " + profile.path().string() +
                                         settings() + " --trace RecommendationEngine.readyToView,HouseAds.bannerId",
                                     &status);
  ASSERT_EQ(status, 0) << out;
  const auto trace = traceLines(out);
  // The trace has one line per frame, so 20 frames give 20 lines. The last one is looked at
  // because the answers come in while the frames run.
  ASSERT_EQ(trace.size(), 20u);
  EXPECT_EQ(trace.back()["RecommendationEngine.readyToView"], true);
  EXPECT_EQ(trace.back()["HouseAds.bannerId"], "v1");

  const nlohmann::json dump = dumpProfile(profile.path());
  const std::string id = dump.at("DeviceId").get<std::string>();
  EXPECT_EQ(id.size(), 32u);
  const auto got = requests();
  for (int e = 8; e <= 13; ++e)
    EXPECT_EQ(std::count(got.begin(), got.end(), "/ads/getAdv.php?g_id=5&e_id=" + std::to_string(e) + "&p_id=4"), 1) << e;
  const char* keys[] = {"AD_VALUE_PAUSE_MAIN_MENU", "AD_VALUE_LIFE_LOST", "AD_VALUE_IN_GAME",
                        "AD_VALUE_STORE_MENU", "AD_VALUE_OTHER_MENU", "AD_VALUE_FLURRY_FULLSCREEN"};
  // The keys stand in the order of the e_id values from 8 up: index 0 must hold 108 and index 5
  // must hold 113.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dump.at(keys[i]), 108 + i) << keys[i];
  // Built with the id read back from the profile, so a match also proves that the id sent is the
  // id stored. The doubled question mark belongs to the expected address.
  const std::string promo =
      "/zunpromo/getpromo/getPromotion.php??w=320&model=Android+SDK+built+for+x86&p=newandroid"
      "&appname=com.quenvo.velmora&lastad=182&appversion=4.0&pv=17&eid=" + id + "&h=480";
  EXPECT_EQ(std::count(got.begin(), got.end(), promo), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "/promo/pic_p.png"), 1);
  EXPECT_GE(std::count(got.begin(), got.end(), "/ads/house.php?format=rewarded&unit=run_over"), 1);

  // The id stays with the profile: the next start asks with the same one.
  {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }
  runVelmora("--headless --level 1 --frames 3 --profile " + profile.path().string() + settings(), &status);
  ASSERT_EQ(status, 0);
  const auto again = requests();
  EXPECT_EQ(std::count(again.begin(), again.end(), promo), 1);
}

TEST_F(AdsChecks, AWatchedVideoRevivesAfterItsSeconds) {
  const std::string script = readFile(std::filesystem::path(VELMORA_DATA_DIR).parent_path() / "tools" / "checks" / "video_revive.txt");
  const std::filesystem::path file = writeTemp("video_revive.txt", script);
  int status = 0;
  // The frame numbers below belong to this script and seed; a change to either can move them.
  const std::string out = runVelmora("--headless --memory-profile --level 1 --seed 7 --frames 1200 --script " +
                                         file.string() + settings() +
                                         " --trace UIManagerScript.currentPage,HouseAds.screen,PlayerController.state",
                                     &status);
  ASSERT_EQ(status, 0) << out.substr(0, 2000);
  const auto trace = traceLines(out);
  ASSERT_EQ(trace.size(), 1200u);
  EXPECT_EQ(trace[998]["UIManagerScript.currentPage"], 11);  // frame 999: the save-me page
  EXPECT_EQ(trace[999]["HouseAds.screen"], "video");         // frame 1000: the video covers it
  // Holds a frame number, which is the trace index plus one. It stays -1 if page 3 never comes
  // back, and the lower bound below then fails.
  long back = -1;
  for (size_t i = 999; i < trace.size() && back < 0; ++i)
    if (trace[i]["UIManagerScript.currentPage"] == 3) back = static_cast<long>(i) + 1;
  // Two seconds of video at 60 frames a second, then the run goes on.
  EXPECT_GE(back, 1000 + 120);
  // Five frames of slack for closing the video and changing the page: frames 1120 to 1125 pass.
  EXPECT_LE(back, 1000 + 125);
  EXPECT_EQ(trace.back()["HouseAds.screen"], "");
  EXPECT_EQ(trace.back()["PlayerController.state"], "Run");
}

}  // namespace
