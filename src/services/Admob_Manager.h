#pragma once
// Interstitial and rewarded-video ads through the ads SDK: four interstitials (one per named
// placement and a generic one) and the SDK's single rewarded video, whose reward revives the
// character on the save-me page. Every event the SDK reports is logged.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "platform/Platform.h"

namespace velmora {

class Admob_Manager : public engine::Component {
 public:
  static inline Admob_Manager* _instance = nullptr;
  // The live ads component, looked up in the level (and kept) when none is cached.
  static Admob_Manager* SharedInstance();

  // ---- Settings -----------------------------------------------------------------------
  std::string AppID;
  std::string Interstitial_AdUnit_ID;
  std::string Interstitial_game_start;
  std::string Interstitial_game_exit;
  std::string Interstitial_game_mainmenu;
  std::string Rewarded_run_over;
  std::string Rewarded_AdUnit_ID;  // not used by any operation

  // ---- Ad objects -----------------------------------------------------------------------
  std::shared_ptr<platform::InterstitialAd> interstitial, interstitial_startgame, interstitial_exitgame,
      interstitial_mainmenu;
  platform::RewardedVideoAd* rewardBasedVideo = nullptr;
  // Where the rewarded video stands, for pages that offer it: asked for and not yet answered,
  // and the reason of the last failed load ("" once one loads).
  bool videoLoading = false;
  std::string videoFailure;
  bool rewardedVideoReady() const { return rewardBasedVideo && rewardBasedVideo->isLoaded(); }

  ~Admob_Manager() override;
  void configure(const engine::ComponentConfig& cfg) override;
  void awake() override;
  void start() override;
  void onDestroy() override;
  // Before the screens and the page manager, as the SDK is set up before the first frame.
  int setupOrder() const override { return -90; }

  // ---- Operations -----------------------------------------------------------------------
  virtual void Show_InterstitialAds(const std::string& placement);
  void Show_RewardedAds();
  void Destroy_InterstitialAds();
  void Init_Admob();
  void RequestInterstitial();
  void RequestInterstitial_startgame();
  void RequestInterstitial_exitgame();
  void RequestInterstitial_mainmenu();
  void RequestRewardBasedVideo();

  // ---- Event handlers ---------------------------------------------------------------------
  void Interstitial_HandleOnAdLoaded();
  void Interstitial_HandleOnAdFailedToLoad(const std::string& message);
  void Interstitial_HandleOnAdOpened();
  void Interstitial_HandleOnAdClosed();
  void Interstitial_HandleOnAdLeavingApplication();
  void HandleRewardBasedVideoLoaded();
  void HandleRewardBasedVideoFailedToLoad(const std::string& message);
  void HandleRewardBasedVideoOpened();
  void HandleRewardBasedVideoStarted();
  void HandleRewardBasedVideoRewarded(const std::string& type, double amount);
  void HandleRewardBasedVideoClosed();
  void HandleRewardBasedVideoLeftApplication();

 private:
  std::shared_ptr<platform::InterstitialAd> requestFor(const std::string& adUnit);
  void letGo();  // unsubscribes from everything the SDK keeps
};

}  // namespace velmora
