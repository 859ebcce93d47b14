#pragma once
// The cross-promotion page (id 13): at launch a promotion of another title is asked for and its
// picture downloaded; once the picture is in place the page manager shows it full screen the
// next time the player comes back from the results page to the main menu. Skip returns to the
// menu, go opens the promotion's link.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Picture.h"
#include "engine/Routine.h"

namespace engine {
class GameObject;
class UISprite;
}  // namespace engine

namespace platform {
class WebRequest;
class PictureJob;
}

namespace velmora {

class RecommendationEngine : public engine::Component {
 public:
  static inline RecommendationEngine* recoEngine = nullptr;
  static constexpr const char* PROMO_PATH = "/zunpromo/getpromo/getPromotion.php";

  std::vector<std::string> ResponseData;  // the fields of the last answer
  std::string iconURL, new_iconURL;
  engine::PicturePtr myScreenImage;
  bool readyToView = false;  // the promotion picture is in place
  bool viewByUser = false;   // the page has been shown once since the level started
  engine::GameObject* skipButton = nullptr;
  engine::GameObject* goButton = nullptr;
  engine::UISprite* screenImage = nullptr;  // the page's full-screen picture

  ~RecommendationEngine() override;
  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  void fetchAd();
  // Page refresh: clears the picture and asks for a promotion anew.
  virtual void callEveryFirstTime();
  void load_AdBg();
  void skipButtonClicked();
  void goButtonClicked();
  static std::vector<std::string> filterString(const std::string& s, char filter);
  // The whole request address, or "" with no promotion server set.
  static std::string promotionUrl();

 private:
  engine::Routine WaitForRequest_leadreboard(std::shared_ptr<platform::WebRequest> request);
  engine::Routine WaitForRequest_Icon(std::shared_ptr<platform::WebRequest> request);
  void answerArrived(const std::string& answer);
  void pictureArrived(const platform::PictureJob& job);
};

}  // namespace velmora
