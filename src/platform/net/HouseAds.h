#pragma once
// House ads from the game's own ad server (setting `ad_server`), standing in for a phone's ads
// SDK and ad-manager plugin. A load asks the server for a creative:
//   GET {ad_server}/ads/house.php?format=banner|interstitial|rewarded&unit=<ad unit>
//   200 {"id": ..., "image": URL, "link": http(s) URL, "seconds": 1..60 (rewarded only)}
//   204 no fill; anything else a failed load
// then downloads its picture (PNG or JPEG). Banners are drawn at the bottom centre over the
// game, interstitials full screen with a close button (and the back key), rewarded videos full
// screen with a countdown that pays only when it has run out. Events reach the game in a later
// frame, from poll(), as a real SDK's would. The widgets live in an overlay scene of their own.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Picture.h"
#include "engine/Scene.h"
#include "platform/Platform.h"
#include "platform/net/PictureDecode.h"

namespace engine {
class UIButton;
class UILabel;
}  // namespace engine

namespace platform {

struct Creative {
  std::string id;
  engine::PicturePtr picture;
  std::string link;
  int seconds = 0;  // rewarded only
};

// One load: the creative's description, then its picture.
class CreativeLoad {
 public:
  enum class State { Idle, Describing, Fetching, Ready, Failed };
  static constexpr size_t kMaxDescription = 16 * 1024;

  // format: "banner", "interstitial" or "rewarded".
  void start(Http* http, const std::string& base, const std::string& format, const std::string& unit);
  // Advances the load; true in the call in which it has just become Ready or Failed.
  bool step();
  // Back to Idle with nothing left to tell (the error text keeps its room).
  void cancel();
  State state = State::Idle;
  Creative creative;
  std::string error;

  // The description's fields, checked; false with a reason.
  // imageUrl: the picture's address, absolute or made so from base.
  static bool parseDescription(const std::string& body, const std::string& base, bool rewarded, Creative& out,
                               std::string& imageUrl, std::string& error);

 private:
  void fail(std::string_view why);     // at the start: told by the next step()
  void failNow(std::string_view why);  // inside step(), which tells it at once
  Http* http_ = nullptr;
  std::shared_ptr<WebRequest> request_;
  std::string base_;
  bool rewarded_ = false;
  bool report_ = false;  // an outcome not yet returned by step()
  PictureBudget budget_ = kScreenPicture;
  std::shared_ptr<PictureJob> decode_;  // the picture being decoded (still Fetching)
  bool takeDecoded();
};

class HouseAds : public AdsSdk {
 public:
  static constexpr const char* kGameVersion = "1.0.0";
  enum class Showing { None, Interstitial, Video };

  // What is on screen, mirrored after every poll for the simulator's trace.
  static inline std::string screen;  // "", "interstitial" or "video"
  static inline std::string bannerId;  // the creative id of the banner on screen, "" for none
  static inline std::string screenId;  // the creative id of the full-screen ad
  static inline double videoLeft = 0;
  static inline std::string noticeShown;

  HouseAds(Http* http, LinkOpener* links);
  ~HouseAds() override;
  HouseAds(const HouseAds&) = delete;
  HouseAds& operator=(const HouseAds&) = delete;

  // ---- AdsSdk -------------------------------------------------------------------------
  void initialize(const std::string& appId) override;
  std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnit) override;
  RewardedVideoAd& rewardedVideo() override;
  void poll() override;

  // ---- for the plugin bridge ------------------------------------------------------------
  // The ad-manager plugin: banners and one interstitial, callbacks by message.
  std::shared_ptr<PluginObject> makeAdManager();
  // The running activity's ad methods: setMarginPortrait, Set_API_KEY, setAdType, displayAd,
  // removeAd. False for a method it does not know.
  bool activity(const std::string& method, const PluginArgs& args);
  std::vector<PluginMessage> takeMessages();

  // ---- on screen ------------------------------------------------------------------------
  Showing showing() const { return full_.kind; }
  bool bannerVisible() const;
  double videoSecondsLeft() const { return full_.kind == Showing::Video ? full_.left : 0; }
  const std::string& noticeText() const { return noticeText_; }
  void closeFullScreen();  // the close button or the back key
  void clickFullScreen();  // the picture: its link opens
  void clickBanner();
  // A short notice at the top of the screen (the alert box, the update check).
  void notice(const std::string& text, double seconds = 5);
  engine::Scene& overlay() { return overlay_; }

  // The base URL of the ad server, "" when none is set.
  static std::string serverBase();

  // ---- internal, shared with the ad objects ------------------------------------------------
  class Task {
   public:
    virtual ~Task() = default;
    virtual void step() = 0;
  };
  struct FullScreenCalls {
    std::function<void()> opened, closed, clicked, rewarded;
  };
  void later(std::function<void()> f) { queue_.push_back(std::move(f)); }
  void track(const std::weak_ptr<Task>& t) { tasks_.push_back(t); }
  void startLoad(CreativeLoad& load, const std::string& format, const std::string& unit);
  bool showFullScreen(Showing kind, const Creative& c, FullScreenCalls calls);
  void showBanner(const void* owner, const Creative& c, int position);
  void hideBanner(const void* owner);
  void message(const std::string& object, const std::string& method, const std::string& arg);
  LinkOpener* links() { return links_; }

 private:
  void buildOverlay();
  void sync();
  void finishVideo();
  void activityLoaded();
  void stepUpdateCheck();

  Http* http_;
  LinkOpener* links_;
  std::vector<std::function<void()>> queue_;
  std::vector<std::weak_ptr<Task>> tasks_;
  // Every interstitial made, kept: one the game has let go of is reset at the next poll (or when
  // asked for) and handed out again, so asking for a new one in a frame need not allocate.
  std::vector<std::shared_ptr<InterstitialAd>> interstitials_;
  void releaseDropped();
  // Kept between frames so that a quiet frame allocates nothing.
  std::vector<std::function<void()>> due_;
  std::vector<std::weak_ptr<Task>> stepping_;
  std::vector<PluginMessage> messages_;
  std::shared_ptr<Task> video_;
  bool warnedNoServer_ = false;

  struct FullScreen {
    Showing kind = Showing::None;
    Creative creative;
    double left = 0;
    bool paid = false;
    FullScreenCalls calls;
  } full_;
  struct Banner {
    const void* owner = nullptr;
    Creative creative;
    int position = 5;
  } banner_;

  // The running activity's state.
  int adClass_ = -1, adType_ = -1;
  std::string apiKey_;  // an account key: kept, never logged
  CreativeLoad activityFull_, activityBanner_;
  std::shared_ptr<WebRequest> updateCheck_;
  bool warnedNoUpdateServer_ = false;

  std::string noticeText_;
  double noticeLeft_ = 0;

  engine::Scene overlay_;
  engine::UIButton* bannerButton_ = nullptr;
  engine::GameObject* fullRoot_ = nullptr;
  engine::UIButton* fullPicture_ = nullptr;
  engine::UIButton* closeButton_ = nullptr;
  engine::UILabel* countdown_ = nullptr;
  engine::GameObject* noticeRoot_ = nullptr;
  engine::UILabel* noticeLabel_ = nullptr;
};

// Numeric dotted versions: "1.10" is newer than "1.9". Negative, zero or positive.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace platform
