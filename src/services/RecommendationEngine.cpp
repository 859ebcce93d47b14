/*
 * Gets a promotion in two downloads and puts its picture on the page. fetchAd asks for a text
 * answer, answerArrived splits it at "~" and derives the picture's address, load_AdBg downloads
 * the picture, and pictureArrived installs it and hands the page to UIManagerScript. Each stage
 * starts the next only on success, so a failure ends the chain with the picture not installed, and
 * callEveryFirstTime begins it again. The downloads are waited for in routines, so frames go on
 * meanwhile. ResponseData outlives the chain, because the go button takes its link from it.
 */
#include "services/RecommendationEngine.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "platform/net/CurlHttp.h"
#include "platform/net/PictureDecode.h"
#include "screens/UIManagerScript.h"

namespace velmora {

VELMORA_COMPONENT(RecommendationEngine);
VELMORA_STATIC(RecommendationEngine, recoEngine);
VELMORA_LIVE(RecommendationEngine, recoEngine, ResponseData);
VELMORA_LIVE(RecommendationEngine, recoEngine, iconURL);
VELMORA_LIVE(RecommendationEngine, recoEngine, new_iconURL);
VELMORA_LIVE(RecommendationEngine, recoEngine, myScreenImage);
VELMORA_LIVE(RecommendationEngine, recoEngine, readyToView);
VELMORA_LIVE(RecommendationEngine, recoEngine, viewByUser);
VELMORA_LIVE(RecommendationEngine, recoEngine, skipButton);
VELMORA_LIVE(RecommendationEngine, recoEngine, goButton);
VELMORA_OP(RecommendationEngine, recoEngine, fetchAd);
VELMORA_OP(RecommendationEngine, recoEngine, callEveryFirstTime);
VELMORA_OP(RecommendationEngine, recoEngine, load_AdBg);
VELMORA_OP(RecommendationEngine, recoEngine, skipButtonClicked);
VELMORA_OP(RecommendationEngine, recoEngine, goButtonClicked);

namespace {
std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  size_t a = s.find_first_not_of(ws);
  // Text of nothing but whitespace has no first character to keep; without this return, substr
  // would throw on npos.
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. "_p.png" itself contains ".png", so resuming at p
  // would find it again without end. An empty "from" must not be passed, as it matches everywhere.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}
}  // namespace

// Gives one field more than there are separators in s. With '~', "a~ b ~ c" gives "a", "b" and "
// c": fields before a separator are trimmed on both sides, while the last keeps its leading space,
// since only the ends of the whole text were trimmed.
std::vector<std::string> RecommendationEngine::filterString(const std::string& s, char filter) {
  std::vector<std::string> out;
  std::string rest = trim(s);
  // Counted on the text as given; a separator trimmed away at an end leaves an empty last field.
  size_t n = 0;
  for (char c : s) n += c == filter;
  out.reserve(n + 1);
  for (size_t i = 0; i < n; ++i) {
    size_t p = rest.find(filter);
    if (p == std::string::npos) {
      out.push_back(rest);
      rest.clear();
      continue;
    }
    out.push_back(trim(rest.substr(0, p)));
    rest = rest.substr(p + 1);
  }
  out.push_back(rest);
  return out;
}

std::string RecommendationEngine::promotionUrl() {
  std::string base = engine::Settings::baseUrl("promo_server");
  if (base.empty()) return "";
  // Without a device service the id goes out empty and the request is still made.
  const std::string eid = platform::Services::device ? platform::Services::device->id() : std::string();
  // The doubled "?" is what the promotion server is asked with; "+" in model is its spaces.
  return base + PROMO_PATH +
         "??w=320&model=Android+SDK+built+for+x86&p=newandroid&appname=com.quenvo.velmora&lastad=182"
         "&appversion=4.0&pv=17&" +
         platform::CurlHttp::encodeForm({{"eid", eid}}) + "&h=480";
}

void RecommendationEngine::configure(const engine::ComponentConfig& cfg) {
  skipButton = cfg.object("skipButton");
  goButton = cfg.object("goButton");
  // A page without a screenImage is accepted, so the pointer may stay null and its users check it.
  // An object that lacks the sprite is a configuration error.
  if (engine::GameObject* o = cfg.object("screenImage")) {
    screenImage = o->get<engine::UISprite>();
    if (!screenImage) cfg.error("screenImage", "object \"" + o->name() + "\" has no UISprite");
  }
}

RecommendationEngine::~RecommendationEngine() {
  // Only the instance that is still registered clears the pointer; an older one going away must
  // not wipe out its successor.
  if (recoEngine == this) recoEngine = nullptr;
}

void RecommendationEngine::awake() { recoEngine = this; }

void RecommendationEngine::onDestroy() {
  if (recoEngine == this) recoEngine = nullptr;
}

void RecommendationEngine::start() {
  recoEngine = this;
  // Hidden until pictureArrived has something to show.
  if (screenImage) screenImage->gameObject().setActive(false);
  fetchAd();
}

void RecommendationEngine::update() {
  // The page waits far off screen; its buttons answer only while it is in view.
  const bool inView = gameObject().position() == UIManagerScript::identityVec;
  for (engine::GameObject* o : {skipButton, goButton})
    if (engine::UIButton* b = o ? o->get<engine::UIButton>() : nullptr) b->isEnabled = inView;
}

void RecommendationEngine::fetchAd() {
  const std::string url = promotionUrl();
  platform::Http* http = platform::Services::http;
  if (url.empty() || !http) {
    engine::Log::line("promotion: no promotion server set (setting promo_server)");
    return;
  }
  // The request is passed as a shared pointer, so the routine keeps it alive while it waits.
  engine::Routines::start(this, WaitForRequest_leadreboard(http->get(url)));
}

void RecommendationEngine::callEveryFirstTime() {
  // The old picture is dropped before the new request. If that request fails, the sprite stays
  // empty and hidden.
  myScreenImage.reset();
  if (screenImage) {
    screenImage->picture.reset();
    screenImage->gameObject().setActive(false);
  }
  fetchAd();
}

engine::Routine RecommendationEngine::WaitForRequest_leadreboard(std::shared_ptr<platform::WebRequest> request) {
  // The lambda refers to the routine's own parameter, which lives in the coroutine frame and so
  // stays valid across the wait. Taking the parameter by reference would break that.
  auto done = [&request] { return request->isDone(); };
  co_await engine::WaitUntil(done);
  if (!request->error().empty()) {
    engine::Log::line(request->error());
    co_return;
  }
  answerArrived(request->text());
}

void RecommendationEngine::answerArrived(const std::string& answer) {
  ResponseData = filterString(answer, '~');
  for (size_t i = 0; i < 6 && i < ResponseData.size(); ++i)
    engine::Log::line("ResponseData " + std::to_string(i) + ResponseData[i]);
  engine::Log::line(answer);
  // Six fields mean at least five "~" in the answer, so the three searches below cannot fail. A
  // shorter answer has already replaced ResponseData, which is why goButtonClicked checks the size
  // itself.
  if (ResponseData.size() < 6) return;

  // The third field as it stands between the second and the third "~".
  size_t a = answer.find('~');
  size_t b = answer.find('~', a + 1);
  size_t c = answer.find('~', b + 1);
  // For "id~x~pic.png~1~go~z" the separators are at 2, 4 and 12, so seven characters from position
  // 5 give "pic.png". Unlike ResponseData[2], this copy is not trimmed.
  iconURL = answer.substr(b + 1, c - b - 1);
  engine::Log::line("icon ur: " + iconURL);
  // iconURL was cut between neighbouring separators and holds no "~", so word is the whole of it.
  const std::string word = iconURL.substr(0, iconURL.find('~'));
  engine::Log::line("words[0]: " + word);
  // The picture asked for is the "_p" variant: "pic.png" becomes "pic_p.png". An address without
  // ".png" is used unchanged.
  new_iconURL = replaceAll(word, ".png", "_p.png");
  engine::Log::line("responseString:" + std::to_string(answer.size()) + " start index:" + std::to_string(c + 1));
  engine::Log::line(new_iconURL);
  load_AdBg();
}

void RecommendationEngine::load_AdBg() {
  platform::Http* http = platform::Services::http;
  if (!http || new_iconURL.empty()) return;
  engine::Routines::start(this, WaitForRequest_Icon(http->getImage(new_iconURL)));
}

engine::Routine RecommendationEngine::WaitForRequest_Icon(std::shared_ptr<platform::WebRequest> request) {
  auto done = [&request] { return request->isDone(); };
  co_await engine::WaitUntil(done);
  if (!request->error().empty()) co_return;
  // The picture's bytes are no text for the log: their count stands in for them.
  engine::Log::line("################### " + std::to_string(request->bytes().size()) + " bytes");
  if (request->bodyDropped()) {
    engine::Log::line("promotion picture refused: too large");
    co_return;
  }
  // Decoded beside the frame loop; a settled run has it at once, in this same frame.
  platform::Http* http = platform::Services::http;
  // The bytes are moved out of the request, so the byte count and the dropped-body check have to
  // come before this. With no HTTP service the decoding is also asked for at once.
  std::shared_ptr<platform::PictureJob> job =
      platform::decodeLater(std::move(request->data), platform::kScreenPicture, !http || http->settled());
  // The request is no longer needed while decoding goes on; the lambda that refers to it is not
  // called after this point.
  request.reset();
  // A job that is already done skips the wait and goes straight on to pictureArrived.
  if (!job->done()) {
    auto decoded = [&job] { return job->done(); };
    co_await engine::WaitUntil(decoded);
  }
  pictureArrived(*job);
}

void RecommendationEngine::pictureArrived(const platform::PictureJob& job) {
  const engine::PicturePtr& picture = job.picture;
  // A failed decode leaves the page as it was, with readyToView untouched.
  if (!picture) {
    engine::Log::line("promotion picture refused: " + job.error);
    return;
  }
  myScreenImage = picture;
  if (screenImage) {
    screenImage->fillScreen = true;
    screenImage->picture = picture;
    screenImage->gameObject().setActive(true);
  }
  // Set after the picture and before the page manager is called, so that it finds both in place.
  readyToView = true;
  UIManagerScript::twinRecoEngineToCenterOfScreen(&gameObject());
}

void RecommendationEngine::skipButtonClicked() { UIManagerScript::twinRecoEngineToOutOFScreen(&gameObject()); }

void RecommendationEngine::goButtonClicked() {
  // The link is the fifth field, index 4, so at least five are needed. Before the first answer the
  // list is empty and a press does nothing.
  if (ResponseData.size() < 5) return;
  if (platform::LinkOpener* links = platform::Services::links) links->open(ResponseData[4]);
}

}  // namespace velmora
