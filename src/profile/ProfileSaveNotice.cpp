/*
 * Polls the profile's save problem on each update and mirrors it in the notice and its label.
 * start hides the notice to agree with shown being false; update relies on that, since it touches
 * the objects only when the state differs from the last one it showed.
 */
#include "profile/ProfileSaveNotice.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Registry.h"
#include "engine/UI.h"
#include "platform/Profile.h"

namespace velmora {

VELMORA_COMPONENT(ProfileSaveNotice);
VELMORA_LIVE(ProfileSaveNotice, profileSaveNotice, shown);
VELMORA_LIVE(ProfileSaveNotice, profileSaveNotice, reason);
VELMORA_LIVE(ProfileSaveNotice, profileSaveNotice, reasonLabel);

// Matches fragments of the store's message, the first match winning: a text holding both "locked"
// and "readonly" reads as another program's use. Unknown reasons are passed on whole, and an empty
// one stays empty.
std::string ProfileSaveNotice::describe(const std::string& reason) {
  if (reason.find("disk is full") != std::string::npos || reason.find("No space") != std::string::npos)
    return "The disk is full.";
  if (reason.find("locked") != std::string::npos || reason.find("busy") != std::string::npos)
    return "Another program is using the profile.";
  if (reason.find("readonly") != std::string::npos || reason.find("read-only") != std::string::npos ||
      reason.find("Permission") != std::string::npos)
    return "The profile cannot be written.";
  return reason.empty() ? std::string() : "The profile cannot be written: " + reason;
}

void ProfileSaveNotice::configure(const engine::ComponentConfig& cfg) {
  notice = cfg.object("notice");
  reasonObject_ = cfg.object("reasonLabel");
}

void ProfileSaveNotice::awake() { profileSaveNotice = this; }

void ProfileSaveNotice::onDestroy() {
  if (profileSaveNotice == this) profileSaveNotice = nullptr;
}

void ProfileSaveNotice::start() {
  profileSaveNotice = this;
  if (reasonObject_) reasonLabel = reasonObject_->getInChildren<engine::UILabel>();
  engine::setActive(notice, false);
}

void ProfileSaveNotice::update() {
  const std::string now = platform::Profile::SaveProblem();
  if (now == reason && shown == !now.empty()) return;
  reason = now;
  shown = !now.empty();
  if (reasonLabel) reasonLabel->text = describe(now);
  engine::setActive(notice, shown);
}

}  // namespace velmora
