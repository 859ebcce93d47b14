/*
 * Each request looks up its scripted answer as it is made, joins a queue with a countdown and is
 * recorded as a call; poll() counts the queue down and completes what reaches zero. No request
 * completes inside the call that made it, so callers go through the same waiting as with a real
 * transfer. The answer is copied at that moment, so scripting the URL again changes only later
 * requests.
 */
#include "platform/net/FakeHttp.h"

#include <utility>

namespace platform {

void FakeHttp::fail(const std::string& url, const std::string& error, int delayPolls) {
  Answer a;
  a.status = 0;
  a.error = error;
  a.delayPolls = delayPolls;
  answer(url, std::move(a));
}

std::shared_ptr<WebRequest> FakeHttp::get(const std::string& url) {
  return start(Call{"GET", url, {}, false});
}

std::shared_ptr<WebRequest> FakeHttp::postForm(const std::string& url, const FormFields& fields) {
  return start(Call{"POST", url, fields, false});
}

std::shared_ptr<WebRequest> FakeHttp::getImage(const std::string& url) {
  return start(Call{"GET", url, {}, true});
}

std::shared_ptr<WebRequest> FakeHttp::postBody(const std::string& url, const std::string& body,
                                               const std::vector<std::string>& headers) {
  return start(Call{"POST", url, {}, false, body, headers});
}

FakeHttp::Answer FakeHttp::lookup(const std::string& url) const {
  if (auto it = exact_.find(url); it != exact_.end()) return it->second;
  const Answer* best = nullptr;
  std::size_t bestLen = 0;
  for (const auto& [prefix, a] : prefix_) {
    // An empty prefix matches every URL but has length 0, which could not beat bestLen; !best lets
    // it be taken when no longer prefix fits.
    if (url.compare(0, prefix.size(), prefix) == 0 && (!best || prefix.size() > bestLen)) {
      best = &a;
      bestLen = prefix.size();
    }
  }
  if (best) return *best;
  if (hasFallback_) return fallback_;
  Answer none;
  none.status = 0;
  none.error = "no answer scripted for " + url;
  return none;
}

std::shared_ptr<WebRequest> FakeHttp::start(Call call) {
  auto request = std::make_shared<WebRequest>();
  request->url = call.url;
  Answer a = lookup(call.url);
  // A delayPolls of 0 gives 1 and completes in the next poll(); 2 gives 3 and completes in the
  // third.
  const int polls = a.delayPolls + 1;
  pending_.push_back(Pending{request, std::move(a), polls});
  calls_.push_back(std::move(call));
  return request;
}

void FakeHttp::poll() {
  ++polls_;
  // Completed in the order made; erased after the loop so that the vector is stable.
  for (Pending& p : pending_) {
    if (--p.pollsLeft > 0) continue;
    WebRequest& r = *p.request;
    r.httpStatus = p.answer.status;
    // A transport failure leaves body and data empty, while an HTTP error keeps its page and gets
    // an error text as well.
    if (!p.answer.error.empty()) {
      r.errorText = p.answer.error;
    } else {
      r.body = p.answer.body;
      r.data.assign(p.answer.body.begin(), p.answer.body.end());
      if (r.httpStatus >= 400) r.errorText = "HTTP " + std::to_string(r.httpStatus);
    }
    r.done = true;
  }
  std::erase_if(pending_, [](const Pending& p) { return p.pollsLeft <= 0; });
}

}  // namespace platform
