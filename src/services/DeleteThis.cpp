/*
 * Drives a debug page where an ad plugin object is created by hand and then sent load, show and
 * destroy calls. start fills the two id fields, instantiateClicked creates the object and passes
 * it those ids, and from then on the other ad buttons reach it through call. Whether plugin is
 * null decides which of the two panels refresh shows. Messages come back through onMessage, which
 * can show an interstitial or replace errorLog, and update copies errorLog to the label.
 */
#include "services/DeleteThis.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "engine/UITextField.h"
#include "screens/UIManagerScript.h"
#include "services/javafunctioncall.h"

namespace velmora {

VELMORA_COMPONENT(DeleteThis);
VELMORA_STATIC(DeleteThis, deleteThis);
VELMORA_LIVE(DeleteThis, deleteThis, plugin);
VELMORA_LIVE(DeleteThis, deleteThis, errorLog);
VELMORA_OP(DeleteThis, deleteThis, openClicked);
VELMORA_OP(DeleteThis, deleteThis, backClicked);
VELMORA_OP(DeleteThis, deleteThis, quitClicked);
VELMORA_OP(DeleteThis, deleteThis, instantiateClicked);
VELMORA_OP(DeleteThis, deleteThis, loadAdClicked);
VELMORA_OP(DeleteThis, deleteThis, showAdClicked);
VELMORA_OP(DeleteThis, deleteThis, destroyAdClicked);
VELMORA_OP(DeleteThis, deleteThis, loadInterstitialClicked);
VELMORA_OP(DeleteThis, deleteThis, showInterstitialClicked);
VELMORA_OP(DeleteThis, deleteThis, clearErrorLogClicked);
VELMORA_OP(DeleteThis, deleteThis, editInterstitialClicked);
VELMORA_OP(DeleteThis, deleteThis, editBannerClicked);

void DeleteThis::configure(const engine::ComponentConfig& cfg) {
  openButton = cfg.object("openButton");
  beforePanel = cfg.object("beforePanel");
  afterPanel = cfg.object("afterPanel");
  // A missing object gives null with no error raised here; an object without the component is
  // reported and gives null too. The other methods therefore test both fields before use.
  auto field = [&cfg](const char* key) -> engine::UITextField* {
    engine::GameObject* o = cfg.object(key);
    auto* f = o ? o->get<engine::UITextField>() : nullptr;
    if (o && !f) cfg.error(key, "object \"" + o->name() + "\" has no UITextField");
    return f;
  };
  interstitialField = field("interstitialField");
  bannerField = field("bannerField");
  if (engine::GameObject* o = cfg.object("errorLabel")) {
    errorLabel = o->get<engine::UILabel>();
    if (!errorLabel) cfg.error("errorLabel", "object \"" + o->name() + "\" has no UILabel");
  }
}

DeleteThis::~DeleteThis() {
  // The comparison matters when another instance has registered itself since: its pointer must
  // stay.
  if (deleteThis == this) deleteThis = nullptr;
}

void DeleteThis::awake() { deleteThis = this; }

void DeleteThis::onDestroy() {
  if (interstitialField) interstitialField->setFocused(false);
  if (bannerField) bannerField->setFocused(false);
  if (deleteThis == this) deleteThis = nullptr;
}

void DeleteThis::start() {
  deleteThis = this;
  // Comes before the fields are filled, so the interstitial id is copied after the settings have
  // been read.
  javafunctioncall::readSettings();
  if (interstitialField) interstitialField->text = javafunctioncall::interstitialAdUnitId;
  if (bannerField) bannerField->text = SAMPLE_BANNER_ID;
  refresh();
}

void DeleteThis::update() {
  // The way in shows only on the main menu, and only for a build that asks for it.
  const UIManagerScript* pages = UIManagerScript::uiManagerScript;
  const bool offer = engine::Settings::flag("debug_ads_page") && UIManagerScript::currentPage == UIManagerScript::PAGE_MAIN_MENU &&
                     pages && pages->mainMaenuTemplate && pages->mainMaenuTemplate->activeInHierarchy();
  engine::setActive(openButton, offer);
  if (UIManagerScript::currentPage == UIManagerScript::PAGE_DEBUG && UIManagerScript::backKeyReleased()) backClicked();
  // Written anew on each update, so clearing or replacing errorLog needs no label code of its own.
  if (errorLabel) errorLabel->text = "Error Log: " + errorLog;
}

void DeleteThis::callEveryFirstTime() { refresh(); }

void DeleteThis::refresh() {
  engine::setActive(beforePanel, !plugin);
  engine::setActive(afterPanel, plugin != nullptr);
}

void DeleteThis::openClicked() {
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  // Tests the setting again, so the page stays shut even when the call did not come through the
  // button that update hides.
  if (!pages || !pages->debugPage || !engine::Settings::flag("debug_ads_page")) return;
  UIManagerScript::twinPositionToOutOFScreen(pages->mainMaenuTemplate);
  UIManagerScript::twinPositionToCenterOFScreen(pages->debugPage);
}

void DeleteThis::backClicked() {
  UIManagerScript* pages = UIManagerScript::uiManagerScript;
  if (!pages || UIManagerScript::currentPage != UIManagerScript::PAGE_DEBUG) return;
  // Both fields give up focus before the page moves away, so typing does not go on into a field
  // that is out of view.
  if (interstitialField) interstitialField->setFocused(false);
  if (bannerField) bannerField->setFocused(false);
  UIManagerScript::twinPositionToOutOFScreen(pages->debugPage);
  UIManagerScript::twinPositionToCenterOFScreen(pages->mainMaenuTemplate);
}

void DeleteThis::quitClicked() { engine::Engine::Quit(); }

void DeleteThis::instantiateClicked() {
  // Once an object exists further presses do nothing, since no method here sets plugin back to
  // null.
  if (plugin || !platform::Services::plugins) return;
  plugin = platform::Services::plugins->create(javafunctioncall::AD_MANAGER_CLASS);
  // The ids are read once, here, so later edits in the fields do not reach the plugin. If create
  // gave null, call does nothing and refresh keeps the first panel up for another try.
  call("initAd", {gameObject().name(), interstitialField ? interstitialField->text : std::string(),
                  bannerField ? bannerField->text : std::string()});
  if (interstitialField) interstitialField->setFocused(false);
  if (bannerField) bannerField->setFocused(false);
  refresh();
}

void DeleteThis::call(const std::string& method, const platform::PluginArgs& args) {
  // Without a plugin object the call is dropped, so the button handlers need no test of their own.
  if (plugin) plugin->call(method, args);
}

void DeleteThis::loadAdClicked() { call("loadBannerAd"); }
void DeleteThis::showAdClicked() { call("showBannerAd", {"5"}); }
void DeleteThis::destroyAdClicked() { call("destroyBannerAd"); }
void DeleteThis::loadInterstitialClicked() { call("loadInterstitial"); }
void DeleteThis::showInterstitialClicked() { call("showInterstitial"); }
void DeleteThis::clearErrorLogClicked() { errorLog.clear(); }
void DeleteThis::editInterstitialClicked() {
  if (interstitialField) interstitialField->setFocused(true);
}
void DeleteThis::editBannerClicked() {
  if (bannerField) bannerField->setFocused(true);
}

void DeleteThis::onMessage(const std::string& method, const std::string& arg) {
  // An interstitial is shown as soon as its arrival is reported, so loading one is enough to bring
  // it up; other arrivals are ignored. A failure replaces the previous error text instead of
  // adding to it.
  if (method == "onReceiveAd" && arg == "INTERSTITIAL") call("showInterstitial");
  else if (method == "onAdFailedToLoad") errorLog = arg;
}

}  // namespace velmora
