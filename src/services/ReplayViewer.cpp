/*
 * Opens the kept replay of the last run through the installed opener, and posts its bytes to the
 * score server. The state is class-wide: sendLastRun leaves its request in pending_, and poll
 * later turns the finished answer into postStatus.
 */
#include "services/ReplayViewer.h"

#include <fstream>
#include <iterator>

#include "engine/Log.h"
#include "engine/Registry.h"
#include "platform/Platform.h"
#include "services/DailyRun.h"
#include "shared/Base64.h"

namespace velmora {

VELMORA_STATIC(ReplayViewer, lastRun);
VELMORA_STATIC(ReplayViewer, lastWatched);
VELMORA_STATIC(ReplayViewer, postStatus);
VELMORA_STATIC_OP(ReplayViewer, watchLastRun);

void ReplayViewer::watchLastRun() {
  if (lastRun.empty()) {
    engine::Log::line("no replay of this run is kept");
    return;
  }
  watch(lastRun);
}

void ReplayViewer::watch(const std::string& file) {
  lastWatched = file;
  engine::Log::line("watch replay " + file);
  if (opener && !opener(file)) engine::Log::line("the replay viewer cannot be started");
}

void ReplayViewer::sendLastRun(const std::string& url, const std::string& email, int score, const std::string& imei) {
  platform::Http* http = platform::Services::http;
  if (url.empty() || !http) return;
  std::ifstream in(lastRun, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that is missing or cannot be read yields no bytes, so it ends here just like an empty
  // path.
  if (lastRun.empty() || bytes.empty()) {
    engine::Log::line("replay post: no replay of this run is kept");
    return;
  }
  platform::FormFields fields{
      {"email", email}, {"score", std::to_string(score)}, {"imei", imei}, {"replay", shared::base64Encode(bytes)}};
  // A daily run goes on its day's board.
  if (!DailyRun::day.empty()) fields.push_back({"day", DailyRun::day});
  // One request is held at a time; a further post takes the place of one still waiting.
  pending_ = http->postForm(url, fields);
  postStatus = "sent";
}

void ReplayViewer::poll() {
  if (!pending_ || !pending_->isDone()) return;
  // Taking the request out of pending_ makes each answer count once; later calls return at the
  // top.
  const std::shared_ptr<platform::WebRequest> r = std::move(pending_);
  pending_.reset();
  const std::string body = r->text().substr(0, r->text().find('\n'));
  if (r->status() == 200 && body.rfind("OK ", 0) == 0) {
    // "OK 1234 x" has its second space at 7, so four characters from position 3 give "1234". With
    // no second space, the rest of the line is taken.
    postStatus = "verified " + body.substr(3, body.find(' ', 3) - 3);
  } else if (r->status() == 422) {
    postStatus = "refused: " + body.substr(0, 200);
  } else {
    postStatus = "failed: " + (r->error().empty() ? "status " + std::to_string(r->status()) : r->error());
  }
  engine::Log::line("replay post: " + postStatus);
}

}  // namespace velmora
