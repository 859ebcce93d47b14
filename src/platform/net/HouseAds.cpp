/*
 * Fetches ads from the server named in the ad_server setting and shows them on an overlay scene of
 * its own. A load asks for a JSON description, then the picture it names, then decodes that
 * picture, moving at most a little further with each poll(). The interstitials, the rewarded video
 * and the ad-manager plugin own such loads and are stepped as tasks; the activity's own ads are
 * stepped beside them. Showing an ad changes full_ or banner_, and sync() carries that state over
 * to the overlay widgets. Events for the game are queued and told by a later poll(), so no handler
 * runs inside the call that raised its event.
 */
#include "platform/net/HouseAds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/DataLimits.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "platform/net/CurlHttp.h"
#include "platform/net/PictureDecode.h"

namespace platform {

// sync() rewrites these five from the current ads and notice each time it runs, so they are a
// read-out: a value written to them elsewhere lasts until the next sync().
VELMORA_STATIC(HouseAds, screen);
VELMORA_STATIC(HouseAds, bannerId);
VELMORA_STATIC(HouseAds, screenId);
VELMORA_STATIC(HouseAds, videoLeft);
VELMORA_STATIC(HouseAds, noticeShown);

namespace {

const char* const kNoServer = "no ad server set (setting ad_server)";

// The scheme test is case-sensitive and the cap is 2048 bytes. Both the click link and the
// finished picture address have to pass it before they are used.
bool isWebUrl(const std::string& s) {
  return (s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0) && s.size() <= 2048 &&
         s.find_first_of(" \t\r\n") == std::string::npos;
}

// Text from the network shown in a notice: one line of printable text, not too long.
std::string cleanText(const std::string& s, size_t max) {
  // The limit counts bytes, not characters. A line break becomes a space, so "a\nb" gives "a b" at
  // the same length; bytes from 0x80 up pass unchanged, which the unsigned char loop variable
  // ensures by keeping them from comparing as negative.
  std::string out;
  for (unsigned char c : s) {
    if (out.size() >= max) break;
    out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  }
  return out;
}

// An unknown position falls back to 5, bottom centre. dy moves the banner away from the screen
// edge: position 1 gives Top with -30 (down), position 9 becomes 5 and gives Bottom with +30 (up),
// and the centre stays at 0.
engine::Anchor anchorForPosition(int pos, float& dy) {
  // TOPLEFT 0, TOPCENTER 1, TOPRIGHT 2, CENTERED 3, BOTTOMLEFT 4, BOTTOMCENTER 5, BOTTOMRIGHT 6
  using A = engine::Anchor;
  static const A kAnchors[] = {A::TopLeft, A::Top, A::TopRight, A::Center, A::BottomLeft, A::Bottom, A::BottomRight};
  if (pos < 0 || pos > 6) pos = 5;
  dy = pos <= 2 ? -30.f : pos == 3 ? 0.f : 30.f;
  return kAnchors[pos];
}

// The banner is 320 wide, so 165 is half of it plus 5, directed inward from the side it is
// anchored to. An out-of-range position gives 0, which agrees with the bottom-centre fallback of
// anchorForPosition().
float bannerDx(int pos) {
  if (pos == 0 || pos == 4) return 165;
  if (pos == 2 || pos == 6) return -165;
  return 0;
}

}  // namespace

// ---- one creative ------------------------------------------------------------------------

void CreativeLoad::start(Http* http, const std::string& base, const std::string& format, const std::string& unit) {
  // Everything kept from an earlier load is dropped before the two checks, so even a start that
  // fails at once leaves no old picture in creative and no old request to be stepped.
  http_ = http;
  base_ = base;
  rewarded_ = format == "rewarded";
  budget_ = format == "banner" ? kBannerPicture : kScreenPicture;
  creative = Creative{};
  error.clear();
  request_.reset();
  decode_.reset();
  state = State::Describing;
  if (base.empty()) return fail(kNoServer);
  if (!http) return fail("no network");
  request_ = http->get(base + "/ads/house.php?" + CurlHttp::encodeForm({{"format", format}, {"unit", unit}}));
}

// For failures inside start(), which returns nothing: report_ makes the next step() return true,
// so owners learn of it in the usual place. Within step() use failNow() instead, as step() already
// returns true there and fail() would tell the same failure twice.
void CreativeLoad::fail(std::string_view why) {
  failNow(why);
  report_ = true;
}

// Drops the request and the decode job, so a reference into either may dangle afterwards; this is
// why step() returns right after each call.
void CreativeLoad::failNow(std::string_view why) {
  error.assign(why);  // into the kept text: a failure told again costs nothing
  state = State::Failed;
  request_.reset();
  decode_.reset();
}

// Clearing report_ as well keeps a failure at the start that was not yet told from surfacing in a
// later step(). The error text and the creative are left as they are.
void CreativeLoad::cancel() {
  state = State::Idle;
  report_ = false;
  request_.reset();
  decode_.reset();
}

// Turns the server's JSON into a Creative and a picture address, or gives false with a reason. On
// false, out may already hold the id and link, so callers must not use it then.
bool CreativeLoad::parseDescription(const std::string& body, const std::string& base, bool rewarded, Creative& out,
                                    std::string& imageUrl, std::string& error) {
  if (body.size() > kMaxDescription) {
    error = "ad description too large";
    return false;
  }
  nlohmann::json j;
  if (std::string why; !engine::parseJson(body, j, why, false) || !j.is_object()) {
    error = "ad server answer is not a JSON object";
    return false;
  }
  // Gives a pointer into j rather than a copy, valid while j is unchanged; null stands both for a
  // missing key and for a value that is not a string.
  auto text = [&j](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* id = text("id");
  const std::string* image = text("image");
  const std::string* link = text("link");
  if (!id || id->empty() || id->size() > 128) {
    error = "ad without a proper \"id\"";
    return false;
  }
  if (!image || image->empty() || image->size() > 2048) {
    error = "ad without a proper \"image\"";
    return false;
  }
  if (!link || !isWebUrl(*link)) {
    error = "ad \"link\" is not an http(s) URL";
    return false;
  }
  out.id = *id;
  out.link = *link;
  out.seconds = 0;
  if (rewarded) {
    auto it = j.find("seconds");
    // The value must be a JSON integer: 30 passes, 30.5 and "30" do not. The range is tested as
    // long long, before the narrowing to int.
    if (it == j.end() || !it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 60) {
      error = "rewarded ad without \"seconds\" of 1 to 60";
      return false;
    }
    out.seconds = static_cast<int>(it->get<long long>());
  }
  // The picture's address, absolute or relative to the ad server; fetched in the next step.
  if (image->rfind("http://", 0) == 0 || image->rfind("https://", 0) == 0)
    imageUrl = *image;
  else
    imageUrl = base + (image->front() == '/' ? "" : "/") + *image;
  // A relative image is joined with exactly one slash added where it has none: "pics/a.png" and
  // "/pics/a.png" give the same address. The result is not checked here; step() does that.
  return true;
}

// Returns true in the one call that brings the outcome, and state then says Ready or Failed;
// before and after that it returns false. Owners therefore act on true without remembering whether
// they have already told the game.
bool CreativeLoad::step() {
  if (report_) {  // failed at its start: told in the first step, like any other outcome
    report_ = false;
    return true;
  }
  if (state != State::Describing && state != State::Fetching) return false;
  // Has to come before the request test: once decoding starts request_ is empty, and the next line
  // would return false for ever.
  if (decode_) return takeDecoded();
  if (!request_ || !request_->isDone()) return false;
  const WebRequest& r = *request_;
  if (!r.error().empty()) {
    failNow(state == State::Describing ? "ad server: " + r.error() : "ad picture: " + r.error());
    return true;
  }
  if (state == State::Describing) {
    // Tested ahead of the general status check, so that an empty answer is told as "no fill" and
    // not as an HTTP error.
    if (r.status() == 204) {
      failNow("no fill");
      return true;
    }
    if (r.status() != 200) {
      failNow("ad server answered HTTP " + std::to_string(r.status()));
      return true;
    }
    if (r.bodyDropped()) {
      failNow("ad server answer too large");
      return true;
    }
    std::string imageUrl, why;
    if (!parseDescription(r.text(), base_, rewarded_, creative, imageUrl, why)) {
      failNow(why);
      return true;
    }
    // Checked after the join, so a relative path with a space in it, or one that makes the whole
    // address too long, is refused here as well.
    if (!isWebUrl(imageUrl)) {
      failNow("ad picture address is not an http(s) URL");
      return true;
    }
    // From here the same request_ member carries the picture download, and state tells the next
    // step() which of the two answers it is looking at. The reference r must not be used after the
    // assignment.
    state = State::Fetching;
    request_ = http_->getImage(imageUrl);
    return false;
  }
  if (r.bodyDropped()) {
    failNow("ad picture too large");
    return true;
  }
  // The downloaded bytes are moved into the decode job, so the request has nothing more to give
  // and is let go. The job may be done already, hence the immediate look; if not, later steps come
  // back through the decode_ test above.
  decode_ = decodeLater(std::move(request_->data), budget_, http_->settled());
  request_.reset();
  return takeDecoded();
}

bool CreativeLoad::takeDecoded() {
  if (!decode_->done()) return false;  // the next frame looks again
  // Moving the job out empties decode_, so it is taken once, while the local pointer keeps
  // job->error alive through failNow().
  const std::shared_ptr<PictureJob> job = std::move(decode_);
  if (!job->picture) {
    failNow("ad picture: " + job->error);
    return true;
  }
  creative.picture = job->picture;
  state = State::Ready;
  return true;
}

// ---- the ad objects ------------------------------------------------------------------------

namespace {

// HouseAds keeps a strong reference to each of these so that it can be handed out again. Two flags
// silence it: destroyed_ is set by the game, released_ by HouseAds once the game has dropped its
// last reference. Both block loading and showing, and only reuse() clears them.
class HouseInterstitial : public InterstitialAd, public HouseAds::Task,
                          public std::enable_shared_from_this<HouseInterstitial> {
 public:
  HouseInterstitial(HouseAds& ads, const std::string& unit) : ads_(ads) {
    // Ad unit ids and the usual reasons are short: with this room a reuse copies them in place.
    unit_.reserve(64);
    unit_ = unit;
    load_.error.reserve(64);
    for (auto& r : reasons_) r.reserve(64);
  }
  void load() override {
    if (destroyed_ || released_) return;
    // Loading again gives up a creative that was ready; isLoaded() stays false until step() sees
    // the new one.
    loaded_ = false;
    ads_.startLoad(load_, "interstitial", unit_);
  }
  bool isLoaded() override { return loaded_ && !destroyed_ && !released_; }
  void show() override {
    if (!isLoaded()) return;
    loaded_ = false;  // one show per load
    // Builds the queued calls. The generation is taken now, but the handler is looked up through
    // the member pointer only when the event is told, so one set after show() is still called and
    // an unset one is skipped.
    auto fire = [this, gen = generation_](std::function<void()> AdEvents::*which) {
      return [this, gen, which] {
        if (live(gen) && events.*which) (events.*which)();
      };
    };
    ads_.showFullScreen(HouseAds::Showing::Interstitial, load_.creative,
                        {fire(&AdEvents::opened), fire(&AdEvents::closed), fire(&AdEvents::leftApplication), {}});
  }
  // Also silences what is already queued, since live() tests destroyed_: an ad destroyed while on
  // screen no longer tells the game that it closed.
  void destroy() override {
    destroyed_ = true;
    loaded_ = false;
    load_.state = CreativeLoad::State::Idle;
  }
  void step() override {
    if (destroyed_ || released_ || !load_.step()) return;
    // Callbacks name the object and its generation: the object outlives them (HouseAds keeps
    // it), and one handed out again has a new generation, so a late callback for an earlier
    // holder's request is dropped. Small captures keep the queued calls off the heap.
    const uint32_t gen = generation_;
    if (load_.state == CreativeLoad::State::Ready) {
      loaded_ = true;
      ads_.later([this, gen] {
        if (live(gen) && events.loaded) events.loaded();
      });
    } else {
      // A failure is told in the next poll, so at most two wait at once: one about to be told
      // while the next is raised. Each keeps its reason in a slot of its own.
      const uint32_t slot = nextReason_;
      // Slots go 0, 1, 0 and so on. poll() steps the tasks before it runs the due calls, so a new
      // reason is written while the previous one still waits to be read; with a single slot it
      // would be overwritten.
      nextReason_ ^= 1u;
      reasons_[slot].assign(load_.error);
      ads_.later([this, gen, slot] {
        if (live(gen) && events.failedToLoad) events.failedToLoad(reasons_[slot]);
      });
    }
  }
  // Let go of by the game: nothing more is told or shown for what it asked.
  void release() {
    // releaseDropped() comes here in every poll for an object nobody holds, so a repeat must do
    // nothing.
    if (released_) return;
    released_ = true;
    // With generation 3 on a queued call, this makes it 4, and the call fails live() even after
    // reuse() has cleared both flags.
    ++generation_;
    events.clear();
    load_.cancel();
    loaded_ = false;
  }
  // Handed out again, for a new holder: as fresh as a new object.
  void reuse(const std::string& unit) {
    // The game may drop an ad and ask for a new one between two polls, before releaseDropped() has
    // seen it, so the release is made up for here.
    release();
    released_ = false;
    destroyed_ = false;
    unit_.assign(unit);
  }

 private:
  bool live(uint32_t gen) const { return gen == generation_ && !destroyed_ && !released_; }
  HouseAds& ads_;
  std::string unit_;
  CreativeLoad load_;
  std::string reasons_[2];
  uint32_t nextReason_ = 0;
  uint32_t generation_ = 0;
  bool loaded_ = false, destroyed_ = false, released_ = false;
};

// There is one for the whole life of HouseAds, which holds it in video_. It is never handed out
// anew, so its queued calls capture plain this and need no generation.
class HouseVideo : public RewardedVideoAd, public HouseAds::Task {
 public:
  explicit HouseVideo(HouseAds& ads) : ads_(ads) {
    load_.error.reserve(64);
    for (auto& r : reasons_) r.reserve(64);
  }
  void load(const std::string& unit) override {
    // A load under way is left to finish, and its unit stays the one first asked for. A load that
    // is ready is given up for the new one.
    if (load_.state == CreativeLoad::State::Describing || load_.state == CreativeLoad::State::Fetching) return;
    loaded_ = false;
    ads_.startLoad(load_, "rewarded", unit);
  }
  bool isLoaded() override { return loaded_; }
  void show() override {
    if (!loaded_) return;
    loaded_ = false;
    auto fire = [this](std::function<void()> AdEvents::*which) {
      return [this, which] {
        if (events.*which) (events.*which)();
      };
    };
    HouseAds::FullScreenCalls calls{fire(&AdEvents::opened), fire(&AdEvents::closed), fire(&AdEvents::leftApplication),
                                    [this] {
                                      if (events.rewarded) events.rewarded("coins", 1);
                                    }};
    // The copy is needed because calls.opened is about to be replaced by a function that calls the
    // old one. Opened and started are then told in one queued call, in that order.
    auto opened = calls.opened;
    calls.opened = [this, opened] {
      opened();
      if (events.started) events.started();
    };
    ads_.showFullScreen(HouseAds::Showing::Video, load_.creative, std::move(calls));
  }
  void step() override {
    if (!load_.step()) return;
    if (load_.state == CreativeLoad::State::Ready) {
      loaded_ = true;
      ads_.later([this] {
        if (events.loaded) events.loaded();
      });
    } else {
      // As for interstitials: the reason waits in a kept slot, so the queued call stays small
      // and telling a failure allocates nothing.
      const uint32_t slot = nextReason_;
      nextReason_ ^= 1u;
      reasons_[slot].assign(load_.error);
      ads_.later([this, slot] {
        if (events.failedToLoad) events.failedToLoad(reasons_[slot]);
      });
    }
  }

 private:
  HouseAds& ads_;
  CreativeLoad load_;
  bool loaded_ = false;
  std::string reasons_[2];
  uint32_t nextReason_ = 0;
};

// The ad-manager plugin: calls the game back by message to the object named in "initAd".
class HouseAdManager : public PluginObject, public HouseAds::Task, public std::enable_shared_from_this<HouseAdManager> {
 public:
  explicit HouseAdManager(HouseAds& ads) : ads_(ads) {}
  // HouseAds knows a banner's owner only by address. Left behind, the banner would outlive its
  // plugin, and another object created at that address would pass for its owner.
  ~HouseAdManager() override { ads_.hideBanner(this); }

  // A method is matched by name and by number of arguments; the right name with the wrong count
  // ends in the log line. initAd has to come first, as it sets the ad units and the object that
  // messages go to.
  void call(const std::string& method, const PluginArgs& a) override {
    if (method == "initAd" && a.size() == 3) {
      object_ = a[0];
      interstitialUnit_ = a[1];
      bannerUnit_ = a[2];
    } else if (method == "loadBannerAd" && a.empty()) {
      bannerReady_ = false;
      ads_.startLoad(banner_, "banner", bannerUnit_);
    } else if (method == "destroyBannerAd" && a.empty()) {
      bannerReady_ = false;
      banner_ = CreativeLoad{};
      ads_.hideBanner(this);
    } else if (method == "showBannerAd" && a.size() <= 1) {
      // The position is kept even while no banner is ready, and serves later calls without an
      // argument. Text that is not a number gives 0, top left.
      if (a.size() == 1) position_ = std::atoi(a[0].c_str());
      if (bannerReady_) ads_.showBanner(this, banner_.creative, position_);
    } else if (method == "loadInterstitial" && a.empty()) {
      interstitialReady_ = false;
      ads_.startLoad(interstitial_, "interstitial", interstitialUnit_);
    } else if (method == "showInterstitial" && a.empty()) {
      if (!interstitialReady_) return;
      interstitialReady_ = false;
      ads_.showFullScreen(HouseAds::Showing::Interstitial, interstitial_.creative,
                          {send("onAdOpened", "INTERSTITIAL"), send("onAdClosed", "INTERSTITIAL"),
                           send("onAdLeftApplication", "INTERSTITIAL"), {}});
    } else {
      engine::Log::line("ad manager: no method " + method + " with " + std::to_string(a.size()) + " arguments");
    }
  }

  void step() override {
    if (banner_.step()) {
      bannerReady_ = banner_.state == CreativeLoad::State::Ready;
      // On success the argument names the kind of ad, on failure it carries the reason; the
      // failure message is the same for banner and interstitial, so it does not say which one
      // failed.
      ads_.later(bannerReady_ ? send("onReceiveAd", "BANNER") : send("onAdFailedToLoad", banner_.error));
    }
    if (interstitial_.step()) {
      interstitialReady_ = interstitial_.state == CreativeLoad::State::Ready;
      ads_.later(interstitialReady_ ? send("onReceiveAd", "INTERSTITIAL")
                                    : send("onAdFailedToLoad", interstitial_.error));
    }
  }
  void bannerClicked() { ads_.later(send("onAdLeftApplication", "BANNER")); }

 private:
  std::function<void()> send(const char* method, std::string arg) {
    return [this, self = weak_from_this(), method, arg = std::move(arg)] {
      // The plugin may be gone by the time the call runs, so self is tested before any member is
      // touched. The receiver's name is read at delivery: an initAd in between redirects the
      // message. method is kept as a bare pointer, so pass string literals.
      if (self.expired() || object_.empty()) return;
      ads_.message(object_, method, arg);
    };
  }
  HouseAds& ads_;
  std::string object_, interstitialUnit_, bannerUnit_;
  CreativeLoad banner_, interstitial_;
  bool bannerReady_ = false, interstitialReady_ = false;
  int position_ = 5;
};

}  // namespace

// ---- the SDK -------------------------------------------------------------------------------

HouseAds::HouseAds(Http* http, LinkOpener* links) : http_(http), links_(links) {
  interstitials_.reserve(16);
  tasks_.reserve(32);
  queue_.reserve(32);
  due_.reserve(32);
  // Tasks are tracked by weak pointers, so video_ is what keeps the video alive.
  auto video = std::make_shared<HouseVideo>(*this);
  video_ = video;
  track(video_);
  buildOverlay();
  // Published last, when the overlay is fully built.
  engine::Overlay::scene = &overlay_;
}

HouseAds::~HouseAds() {
  // A newer HouseAds may have put its own scene here already; only the one still registered may
  // clear it.
  if (engine::Overlay::scene == &overlay_) {
    engine::Overlay::scene = nullptr;
    engine::Overlay::covers = false;
  }
}

std::string HouseAds::serverBase() {
  return engine::Settings::baseUrl("ad_server");
}

void HouseAds::initialize(const std::string& /*appId*/) {
  if (serverBase().empty() && !warnedNoServer_) {
    // startLoad() shares this flag, so the missing server is logged once, whichever of the two
    // meets it first.
    warnedNoServer_ = true;
    engine::Log::line(std::string("ads: ") + kNoServer + "; every ad load fails");
  }
}

std::shared_ptr<InterstitialAd> HouseAds::createInterstitial(const std::string& adUnit) {
  for (auto& kept : interstitials_) {
    if (kept.use_count() != 1) continue;  // still held by the game (or being stepped)
    static_cast<HouseInterstitial*>(kept.get())->reuse(adUnit);
    // Stepped last, where a new object would be, so that events keep their order.
    auto at = std::find_if(tasks_.begin(), tasks_.end(), [&kept](const std::weak_ptr<Task>& t) {
      // Neither pointer ordering before the other means they share one owner. This compares
      // without locking and works although the pointer types differ.
      return !t.owner_before(kept) && !kept.owner_before(t);
    });
    // Moves the found entry to the end and keeps the order of the rest: with A reused, A B C
    // becomes B C A.
    if (at != tasks_.end()) std::rotate(at, at + 1, tasks_.end());
    return kept;
  }
  // Reached when the game holds every kept ad, so the list grows to the largest number held at the
  // same time.
  auto ad = std::make_shared<HouseInterstitial>(*this, adUnit);
  track(ad);
  interstitials_.push_back(ad);
  return ad;
}

void HouseAds::releaseDropped() {
  // The weak pointers in tasks_ do not count, so 1 means that only this list still holds the ad.
  // It stays listed, ready for createInterstitial().
  for (auto& kept : interstitials_)
    if (kept.use_count() == 1) static_cast<HouseInterstitial*>(kept.get())->release();
}

RewardedVideoAd& HouseAds::rewardedVideo() { return *std::static_pointer_cast<HouseVideo>(video_); }

std::shared_ptr<PluginObject> HouseAds::makeAdManager() {
  // The caller owns the plugin. When it lets go, the destructor takes the banner down and the next
  // poll() drops the expired task.
  auto m = std::make_shared<HouseAdManager>(*this);
  track(m);
  return m;
}

void HouseAds::startLoad(CreativeLoad& load, const std::string& format, const std::string& unit) {
  const std::string base = serverBase();
  if (base.empty() && !warnedNoServer_) {
    warnedNoServer_ = true;
    engine::Log::line(std::string("ads: ") + kNoServer + "; every ad load fails");
  }
  // An empty base is passed on as well: start() turns it into a failure, which the owner hears of
  // through step() like any other.
  load.start(http_, base, format, unit);
}

void HouseAds::message(const std::string& object, const std::string& method, const std::string& arg) {
  messages_.push_back(PluginMessage{object, method, arg});
}

std::vector<PluginMessage> HouseAds::takeMessages() {
  std::vector<PluginMessage> out;
  out.swap(messages_);
  return out;
}

bool HouseAds::showFullScreen(Showing kind, const Creative& c, FullScreenCalls calls) {
  // The ad already on screen wins. The refused one is not kept for later, and its owner has marked
  // it as used before calling.
  if (full_.kind != Showing::None) {
    engine::Log::line("ads: a full-screen ad is already showing; the other one is dropped");
    return false;
  }
  // The time left is a double because poll() takes it down in fractions of a second; c.seconds is
  // 0 for ads that are not rewarded.
  full_ = FullScreen{kind, c, static_cast<double>(c.seconds), false, std::move(calls)};
  engine::Overlay::covers = true;
  if (full_.calls.opened) later(full_.calls.opened);
  sync();
  return true;
}

void HouseAds::closeFullScreen() {
  if (full_.kind == Showing::None) return;
  // The calls are taken out first, since resetting full_ would wipe them. With kind back at None a
  // second close does nothing, so closed is told once.
  FullScreenCalls calls = std::move(full_.calls);
  full_ = FullScreen{};
  engine::Overlay::covers = false;
  if (calls.closed) later(calls.closed);
  sync();
}

void HouseAds::clickFullScreen() {
  if (full_.kind == Showing::None) return;
  if (links_) links_->open(full_.creative.link);
  // Copied, not moved: the ad stays up after a click, and another click opens the link and tells
  // the game again.
  if (full_.calls.clicked) later(full_.calls.clicked);
}

void HouseAds::finishVideo() {
  // Watched to the end: the reward first, then the video closes.
  full_.paid = true;
  // Has to be queued before closeFullScreen(), which empties full_.calls. The close button and the
  // back key go straight to closeFullScreen(), so leaving early brings no reward.
  if (full_.calls.rewarded) later(full_.calls.rewarded);
  closeFullScreen();
}

void HouseAds::showBanner(const void* owner, const Creative& c, int position) {
  // Replaces the banner on screen, whoever put it there. The earlier owner's hideBanner() then
  // finds another owner and leaves the new banner alone.
  banner_ = Banner{owner, c, position};
  sync();
}

void HouseAds::hideBanner(const void* owner) {
  if (banner_.owner != owner) return;
  banner_ = Banner{};
  sync();
}

bool HouseAds::bannerVisible() const { return banner_.owner && banner_.creative.picture; }

void HouseAds::clickBanner() {
  if (!bannerVisible()) return;
  if (links_) links_->open(banner_.creative.link);
  // The ad-manager plugin that shows it hears of the click; the activity's banner has no callbacks.
  for (const auto& w : tasks_)
    if (auto t = w.lock())
      if (auto* m = dynamic_cast<HouseAdManager*>(t.get()); m && static_cast<const void*>(m) == banner_.owner)
        m->bannerClicked();
}

void HouseAds::notice(const std::string& text, double seconds) {
  noticeText_ = cleanText(text, 160);
  noticeLeft_ = seconds;
  sync();
}

// ---- the running activity ------------------------------------------------------------------

bool HouseAds::activity(const std::string& method, const PluginArgs& a) {
  if (method == "setMarginPortrait" && a.size() == 4) return true;  // the overlay keeps its own margins
  if (method == "Set_API_KEY" && a.size() == 1) {
    apiKey_ = a[0];
    return true;
  }
  if (method == "setAdType" && a.size() == 2) {
    adClass_ = std::atoi(a[0].c_str());
    adType_ = std::atoi(a[1].c_str());
    return true;
  }
  if (method == "removeAd" && a.empty()) {
    hideBanner(this);
    return true;
  }
  // False tells the caller that the method is not handled here. From this point on it is
  // displayAd, which acts on the pair last given to setAdType: class 0 loads a full-screen ad,
  // class 1 a banner, and class 2 shows a notice or checks for an update.
  if (method != "displayAd" || !a.empty()) return false;
  if (adClass_ == 2 && adType_ == 4) {
    notice("Thanks for playing Velmora!");
  } else if (adClass_ == 2 && adType_ == 7) {
    const std::string base = serverBase();
    if (base.empty()) {
      if (!warnedNoUpdateServer_) engine::Log::line(std::string("update check: ") + kNoServer + "; not checked");
      warnedNoUpdateServer_ = true;
    } else if (http_ && !updateCheck_) {
      // One check runs at a time: updateCheck_ stays set until stepUpdateCheck() takes the answer.
      updateCheck_ = http_->get(base + "/ads/version.php?" + CurlHttp::encodeForm({{"current", kGameVersion}}));
    }
  } else if (adClass_ == 0) {
    startLoad(activityFull_, "interstitial", "activity");
  } else if (adClass_ == 1) {
    startLoad(activityBanner_, "banner", "activity");
  } else {
    engine::Log::line("ads: displayAd for ad class " + std::to_string(adClass_) + " type " + std::to_string(adType_) +
                      " shows nothing");
  }
  return true;
}

void HouseAds::activityLoaded() {
  // The activity's ads are shown as soon as they are ready and tell the game nothing. The banner
  // is owned by this, the same owner removeAd passes to hideBanner().
  if (activityFull_.step()) {
    if (activityFull_.state == CreativeLoad::State::Ready)
      showFullScreen(Showing::Interstitial, activityFull_.creative, {});
    else
      engine::Log::line("ads: full-screen ad failed: " + activityFull_.error);
  }
  if (activityBanner_.step()) {
    if (activityBanner_.state == CreativeLoad::State::Ready)
      showBanner(this, activityBanner_.creative, 5);
    else
      engine::Log::line("ads: banner failed: " + activityBanner_.error);
  }
}

void HouseAds::stepUpdateCheck() {
  if (!updateCheck_ || !updateCheck_->isDone()) return;
  // Moving it out empties updateCheck_, so whichever way this ends, a later displayAd can check
  // again.
  auto r = std::move(updateCheck_);
  if (!r->error().empty() || r->status() != 200 || r->bodyDropped()) {
    engine::Log::line("update check failed: " + (r->error().empty() ? "HTTP " + std::to_string(r->status()) : r->error()));
    return;
  }
  nlohmann::json j;
  // Text that does not parse becomes null, so one is_object() test below covers both bad JSON and
  // JSON of another shape.
  if (std::string why; !engine::parseJson(r->text(), j, why, false)) j = nullptr;
  auto latest = j.is_object() ? j.find("latest") : j.end();
  if (!j.is_object() || latest == j.end() || !latest->is_string()) {
    engine::Log::line("update check failed: the answer has no \"latest\" version");
    return;
  }
  const std::string version = cleanText(latest->get<std::string>(), 32);
  // An older version named by the server counts as up to date too.
  if (compareVersions(version, kGameVersion) <= 0) {
    engine::Log::line("update check: " + std::string(kGameVersion) + " is the latest");
    return;
  }
  std::string msg;
  if (auto m = j.find("message"); m != j.end() && m->is_string()) msg = m->get<std::string>();
  const bool force = j.value("force", false) == true;
  engine::Log::line("update check: version " + version + " is out" + (force ? " (required)" : ""));
  // A required update differs in its wording and in staying for 12 seconds instead of 6; nothing
  // here stops the game.
  notice((force ? "Update required: " : "Update available: ") + (msg.empty() ? "version " + version : msg),
         force ? 12 : 6);
}

// ---- the frame loop ------------------------------------------------------------------------

void HouseAds::poll() {
  // What earlier frames raised is delivered now; what this frame raises, in the next.
  due_.clear();
  // queue_ receives the emptied vector with its room, so the two trade places without allocating.
  // For example, a picture ready in poll 10 is told as loaded in poll 11, and if the game shows it
  // there, opened is told in poll 12.
  due_.swap(queue_);

  releaseDropped();  // before anything is told: what the game let go of hears nothing more
  std::erase_if(tasks_, [](const std::weak_ptr<Task>& t) { return t.expired(); });
  // A copy, because additions to tasks_ during the loop would invalidate its iterators. It holds
  // weak pointers, as strong ones would raise use_count() and make every kept interstitial look
  // held by the game.
  stepping_.assign(tasks_.begin(), tasks_.end());  // a step may make new ad objects
  for (const auto& w : stepping_)
    if (auto t = w.lock()) t->step();
  stepping_.clear();
  activityLoaded();
  stepUpdateCheck();

  // Comes before the countdown, so a video closed by the key in its last step is closed without
  // the reward.
  if (full_.kind != Showing::None && engine::Input::backKeyUp()) {
    engine::Input::consumeBack();  // the game does not see the key that closed the ad
    closeFullScreen();
  }
  if (full_.kind == Showing::Video) {
    full_.left -= engine::Time::kStep;
    // Repeated subtraction leaves rounding errors; the margin keeps a tiny remainder above zero
    // from costing one more step.
    if (full_.left <= 1e-9) finishVideo();
  }
  if (noticeLeft_ > 0) {
    noticeLeft_ -= engine::Time::kStep;
    if (noticeLeft_ <= 0) noticeText_.clear();
  }
  // Handlers may load, show or close ads here: what they raise goes to queue_, so due_ does not
  // change while it is walked.
  for (auto& f : due_) f();
  due_.clear();
  // Brings the widgets up to date with the countdown and with a notice that ran out, neither of
  // which calls sync() itself.
  sync();
}

// ---- the overlay ---------------------------------------------------------------------------

void HouseAds::buildOverlay() {
  // The overlay takes ownership at once; the returned pointer is only for setting up and updating
  // the widget, and is good as long as overlay_ keeps it.
  auto add = [this](engine::GameObject& o, auto* w, const char* type) {
    overlay_.add(o, std::unique_ptr<engine::Component>(w), type);
    return w;
  };
  engine::GameObject& banner = overlay_.create("AdBanner");
  bannerButton_ = add(banner, new engine::UIButton(), "UIButton");
  bannerButton_->width = 320;
  bannerButton_->height = 50;
  // Depths run upward in the order things should cover each other: banner 9000, shade 9100,
  // picture 9101, close button and countdown 9103, notice 9200 and 9201. A notice thus stays
  // readable over a full-screen ad.
  bannerButton_->depth = 9000;
  bannerButton_->onClick.push_back([this] { clickBanner(); });

  // Shade, picture, close button and countdown hang below this object, so sync() shows or hides
  // them together.
  fullRoot_ = &overlay_.create("AdFullScreen");
  engine::GameObject& shade = overlay_.create("AdShade", fullRoot_);
  auto* shadeSprite = add(shade, new engine::UISprite(), "UISprite");
  shadeSprite->fillScreen = true;
  shadeSprite->depth = 9100;
  shadeSprite->color = {0.02f, 0.02f, 0.04f, 0.94f};
  engine::GameObject& pic = overlay_.create("AdPicture", fullRoot_);
  fullPicture_ = add(pic, new engine::UIButton(), "UIButton");
  fullPicture_->depth = 9101;
  fullPicture_->onClick.push_back([this] { clickFullScreen(); });
  engine::GameObject& close = overlay_.create("AdCloseButton", fullRoot_);
  close.setLocalPosition(engine::Vec3(-50, -50, 0));
  closeButton_ = add(close, new engine::UIButton(), "UIButton");
  closeButton_->anchor = engine::Anchor::TopRight;
  closeButton_->width = closeButton_->height = 70;
  closeButton_->depth = 9103;
  closeButton_->caption = "X";
  closeButton_->color = {0.15f, 0.15f, 0.18f, 1};
  closeButton_->onClick.push_back([this] { closeFullScreen(); });
  engine::GameObject& count = overlay_.create("AdCountdown", fullRoot_);
  count.setLocalPosition(engine::Vec3(0, -50, 0));
  countdown_ = add(count, new engine::UILabel(), "UILabel");
  countdown_->anchor = engine::Anchor::Top;
  countdown_->width = 320;
  countdown_->height = 60;
  countdown_->fontSize = 30;
  countdown_->bold = true;
  countdown_->depth = 9103;

  noticeRoot_ = &overlay_.create("AdNotice");
  noticeRoot_->setLocalPosition(engine::Vec3(0, -150, 0));
  auto* back = add(*noticeRoot_, new engine::UISprite(), "UISprite");
  back->anchor = engine::Anchor::Top;
  back->width = 500;
  back->height = 90;
  back->depth = 9200;
  back->color = {0.1f, 0.12f, 0.2f, 0.92f};
  engine::GameObject& text = overlay_.create("AdNoticeText", noticeRoot_);
  noticeLabel_ = add(text, new engine::UILabel(), "UILabel");
  noticeLabel_->anchor = engine::Anchor::Top;
  noticeLabel_->width = 480;
  noticeLabel_->height = 80;
  noticeLabel_->fontSize = 22;
  noticeLabel_->depth = 9201;
  overlay_.setUpNew();
  // Nothing is showing yet, so this first pass switches the new objects off.
  sync();
}

void HouseAds::sync() {
  // A full-screen ad hides the banner without forgetting it: banner_ stays set, and the banner is
  // back with the sync() made on closing.
  const bool bannerOn = bannerVisible() && full_.kind == Showing::None;
  bannerButton_->gameObject().setActive(bannerOn);
  if (bannerVisible()) {
    float dy = 0;
    bannerButton_->anchor = anchorForPosition(banner_.position, dy);
    bannerButton_->gameObject().setLocalPosition(engine::Vec3(bannerDx(banner_.position), dy, 0));
    bannerButton_->picture = banner_.creative.picture;
  } else {
    bannerButton_->picture.reset();
  }

  fullRoot_->setActive(full_.kind != Showing::None);
  if (full_.kind != Showing::None && full_.creative.picture) {
    // The picture fits the portrait reference screen, keeping its shape.
    const float pw = static_cast<float>(full_.creative.picture->width);
    const float ph = static_cast<float>(full_.creative.picture->height);
    // The smaller ratio wins, so neither side overflows, and 160 units of height stay free. A
    // picture twice as wide as the reference screen gets at most s = 0.5, applied to both sides; a
    // small one is enlarged in the same way.
    const float s = std::min(engine::kRefWidth / pw, (engine::kRefHeight - 160) / ph);
    fullPicture_->width = pw * s;
    fullPicture_->height = ph * s;
    fullPicture_->picture = full_.creative.picture;
  } else {
    fullPicture_->picture.reset();
  }
  countdown_->gameObject().setActive(full_.kind == Showing::Video);
  // Rounded up, so 29.98 still reads 30 and the count does not reach 0 while time is left. The
  // small subtraction keeps 1.0000000001 from reading 2.
  if (full_.kind == Showing::Video)
    countdown_->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(full_.left - 1e-9))) + " s";

  noticeRoot_->setActive(!noticeText_.empty());
  noticeLabel_->text = noticeText_;

  screen = full_.kind == Showing::Interstitial ? "interstitial" : full_.kind == Showing::Video ? "video" : "";
  screenId = full_.kind != Showing::None ? full_.creative.id : "";
  // Empty while a full-screen ad hides the banner, even though the banner is kept.
  bannerId = bannerOn ? banner_.creative.id : "";
  videoLeft = videoSecondsLeft();
  noticeShown = noticeText_;
}

int compareVersions(const std::string& a, const std::string& b) {
  // Compares part by part as numbers, with a missing part as 0: "1.10" is above "1.9", and "1.2"
  // equals "1.2.0". The result is -1, 0 or 1. Each part is capped at 1000000, so a long run of
  // digits cannot overflow; a character that is not a digit counts as the digit 0.
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    long x = 0, y = 0;
    while (i < a.size() && a[i] != '.') x = std::min(x * 10 + (std::isdigit(static_cast<unsigned char>(a[i])) ? a[i] - '0' : 0), 1000000L), ++i;
    while (j < b.size() && b[j] != '.') y = std::min(y * 10 + (std::isdigit(static_cast<unsigned char>(b[j])) ? b[j] - '0' : 0), 1000000L), ++j;
    if (x != y) return x < y ? -1 : 1;
    // Steps over the dot. An index may run past the end of the shorter text, which is why the
    // loops test with less-than and not for equality.
    ++i;
    ++j;
  }
  return 0;
}

}  // namespace platform
