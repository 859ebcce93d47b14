#include "platform/net/CurlHttp.h"

#include "platform/net/CurlLibrary.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

const char* const kProtocols = "http,https";
constexpr int kMaxRedirects = 3;

bool startsWithHttps(const std::string& url) {
  static const char kScheme[] = "https://";
  if (url.size() < 8) return false;
  for (std::size_t i = 0; i < 8; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

// Scheme, host and port (the scheme's own when none is written): what a redirect may not change
// for a request that carries anything of the player's or the game's.
bool originOf(const CurlApi& api, const char* url, std::string& origin) {
  CURLU* u = api.url();
  if (!u) return false;
  bool ok = api.urlSet(u, CURLUPART_URL, url, 0) == CURLUE_OK;
  origin.clear();
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* v = nullptr;
    if (!ok || api.urlGet(u, part, &v, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) {
      ok = false;
      break;
    }
    for (const char* c = v; *c; ++c) origin += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    origin += '|';
    api.free(v);
  }
  api.urlCleanup(u);
  return ok;
}

}  // namespace

struct CurlHttp::Transfer {
  const CurlApi* api = nullptr;
  CURL* easy = nullptr;
  // Held here as well, so that a request the caller dropped still runs to its end (a score
  // post fired and forgotten must still reach the server) and is then freed with the transfer.
  std::shared_ptr<WebRequest> request;
  std::string postBody;  // CURLOPT_POSTFIELDS points into this until the transfer is gone
  curl_slist* headers = nullptr;
  std::vector<uint8_t> received;
  std::size_t maxBody = 0;
  bool tooLarge = false;
  // Redirects of this request are followed here rather than by curl, within its origin only.
  bool ownRedirects = false;
  bool post = false;
  std::string origin;  // of the first address
  int hops = 0;
  std::string redirectRefused;  // why the last redirect was not followed
  char errorBuffer[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // The easy handle must already be out of the multi handle.
  ~Transfer() {
    if (easy) api->easyCleanup(easy);
    if (headers) api->slistFreeAll(headers);
  }

  static size_t onData(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * count;
    if (len > t->maxBody - t->received.size()) {
      t->tooLarge = true;
      return 0;  // anything but len aborts the transfer
    }
    t->received.insert(t->received.end(), ptr, ptr + len);
    return len;
  }
};

CurlHttp::CurlHttp(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds totalTimeout,
                   std::size_t maxBodyBytes, std::size_t maxImageBytes)
    : connectTimeoutMs_(static_cast<long>(connectTimeout.count())),
      totalTimeoutMs_(static_cast<long>(totalTimeout.count())),
      maxBody_(maxBodyBytes),
      maxImage_(maxImageBytes) {}

CurlHttp::~CurlHttp() {
  for (auto& [easy, t] : transfers_) {
    api_->multiRemoveHandle(multi_, easy);
    t->request->errorText = "request cancelled";
    t->request->done = true;
  }
  transfers_.clear();
  for (Held& h : held_) {
    h.request->errorText = "request cancelled";
    h.request->done = true;
  }
  if (multi_) api_->multiCleanup(multi_);
}

bool CurlHttp::libraryKnown() {
  if (api_ || missing_) return true;
  if (waitForLibrary_ && !settled_ && !CurlLibrary::ready()) return false;
  std::string why;
  const CurlApi* api = CurlLibrary::get(why);
  CURLM* multi = api ? api->multiInit() : nullptr;
  if (!multi) {
    missing_ = true;
    return true;
  }
  api_ = api;
  multi_ = multi;
  return true;
}

void CurlHttp::startHeld() {
  std::vector<Held> held;
  held.swap(held_);
  for (const Held& h : held) begin(h.request, h.post ? &h.body : nullptr, h.cap, h.image);
}

std::shared_ptr<WebRequest> CurlHttp::get(const std::string& url) { return start(url, nullptr, maxBody_, false); }

std::shared_ptr<WebRequest> CurlHttp::postForm(const std::string& url, const FormFields& fields) {
  const Post post{encodeForm(fields), {"Content-Type: application/x-www-form-urlencoded"}};
  return start(url, &post, maxBody_, false);
}

std::shared_ptr<WebRequest> CurlHttp::postBody(const std::string& url, const std::string& body,
                                               const std::vector<std::string>& headers) {
  const Post post{body, headers};
  return start(url, &post, maxBody_, false);
}

// Same transfer as get() with the picture cap; the bytes are in WebRequest::data.
std::shared_ptr<WebRequest> CurlHttp::getImage(const std::string& url) { return start(url, nullptr, maxImage_, true); }

std::string CurlHttp::encodeForm(const FormFields& fields) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  auto append = [&out](const std::string& s) {
    for (unsigned char c : s) {
      const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
      if (unreserved) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0x0F];
      }
    }
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '&';
    append(fields[i].first);
    out += '=';
    append(fields[i].second);
  }
  return out;
}

std::shared_ptr<WebRequest> CurlHttp::start(const std::string& url, const Post* post, std::size_t cap, bool image) {
  auto request = std::make_shared<WebRequest>();
  request->url = url;
  if (libraryKnown()) {
    startHeld();  // those made earlier go first
    begin(request, post, cap, image);
  } else {
    held_.push_back(Held{request, post != nullptr, post ? *post : Post{}, cap, image});
  }
  return request;
}

void CurlHttp::begin(const std::shared_ptr<WebRequest>& request, const Post* post, std::size_t cap, bool image) {
  const std::string& url = request->url;
  auto fail = [&request](std::string text) {
    request->errorText = std::move(text);
    request->done = true;
  };
  if (!multi_) return fail("HTTP is not available");

  auto t = std::make_unique<Transfer>();
  t->api = api_;
  t->request = request;
  t->maxBody = cap;
  t->easy = api_->easyInit();
  if (!t->easy) return fail("could not start request");
  CURL* easy = t->easy;

  CURLcode rc = CURLE_OK;
  auto step = [&rc](CURLcode c) {
    if (rc == CURLE_OK) rc = c;
  };
  step(api_->easySetopt(easy, CURLOPT_URL, url.c_str()));
  step(api_->easySetopt(easy, CURLOPT_NOSIGNAL, 1L));
  step(api_->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_));
  step(api_->easySetopt(easy, CURLOPT_TIMEOUT_MS, totalTimeoutMs_));
  step(api_->easySetopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols));
  // No redirect goes from https to http. A picture (no body, no key, nothing of the player's)
  // may be fetched from wherever it moved to; every other request follows a redirect only
  // within its own origin (see followWithinOrigin), so that a server, or someone posing as it,
  // cannot send a key, a score post's e-mail or its events to another host.
  step(api_->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, startsWithHttps(url) ? "https" : kProtocols));
  t->ownRedirects = !image;
  t->post = post != nullptr;
  // An address without one (another protocol) is refused by curl, with its own message.
  if (t->ownRedirects && !originOf(*api_, url.c_str(), t->origin)) t->origin.clear();
  step(api_->easySetopt(easy, CURLOPT_FOLLOWLOCATION, t->ownRedirects ? 0L : 1L));
  step(api_->easySetopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)));
  step(api_->easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  step(api_->easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  // Refuses early when the server announces a length over the cap; onData enforces it otherwise.
  step(api_->easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap)));
  step(api_->easySetopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData));
  step(api_->easySetopt(easy, CURLOPT_WRITEDATA, t.get()));
  step(api_->easySetopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer));
  step(api_->easySetopt(easy, CURLOPT_USERAGENT, "Velmora"));
  if (post) {
    t->postBody = post->body;
    // Without this curl holds bodies over 1 KiB back for a second awaiting "100 Continue".
    t->headers = api_->slistAppend(nullptr, "Expect:");
    if (!t->headers) return fail("could not start request");
    for (const std::string& h : post->headers) {
      // A header line must stay one line: no value may smuggle in another header.
      if (h.find_first_of("\r\n") != std::string::npos) return fail("bad header line");
      curl_slist* more = api_->slistAppend(t->headers, h.c_str());
      if (!more) return fail("could not start request");
      t->headers = more;
    }
    step(api_->easySetopt(easy, CURLOPT_HTTPHEADER, t->headers));
    step(api_->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(t->postBody.size())));
    step(api_->easySetopt(easy, CURLOPT_POSTFIELDS, t->postBody.c_str()));
  }
  if (rc != CURLE_OK) return fail(std::string("could not set up request: ") + api_->easyStrerror(rc));
  if (api_->multiAddHandle(multi_, easy) != CURLM_OK) return fail("could not start request");
  transfers_.emplace(easy, std::move(t));
}

void CurlHttp::poll() {
  if (!held_.empty() && libraryKnown()) startHeld();
  // Settled, a request that was redirected goes on at once, so that it still ends in this call.
  for (bool again = true; again && !transfers_.empty();) {
    again = false;
    int running = 0;
    api_->multiPerform(multi_, &running);
    while (settled_ && running > 0) {
      api_->multiPoll(multi_, nullptr, 0, 100, nullptr);
      api_->multiPerform(multi_, &running);
    }
    int queued = 0;
    while (CURLMsg* msg = api_->multiInfoRead(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Read everything out of msg before the handle is removed: that invalidates it.
      CURL* easy = msg->easy_handle;
      const CURLcode code = msg->data.result;
      auto it = transfers_.find(easy);
      if (it == transfers_.end()) continue;
      api_->multiRemoveHandle(multi_, easy);
      if (code == CURLE_OK && followWithinOrigin(*it->second)) {
        again = settled_;
        continue;
      }
      finish(*it->second, code);
      transfers_.erase(it);
    }
  }
}

bool CurlHttp::followWithinOrigin(Transfer& t) {
  if (!t.ownRedirects) return false;
  long status = 0;
  api_->easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  if (status < 300 || status > 399 || api_->easyGetinfo(t.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
      !location)
    return false;
  std::string origin;
  std::string refusal;
  // A post is sent again, body and all, only where 307 and 308 say the same request belongs.
  if (t.post && status != 307 && status != 308) refusal = "a post is not sent on to another address";
  else if (t.origin.empty() || !originOf(*api_, location, origin) || origin != t.origin) refusal = "redirected to another origin";
  else if (t.hops >= kMaxRedirects) refusal = "more than " + std::to_string(kMaxRedirects) + " redirects";
  if (!refusal.empty()) {
    t.redirectRefused = "HTTP " + std::to_string(status) + ": " + refusal + ", not followed";
    return false;
  }
  ++t.hops;
  t.received.clear();
  t.tooLarge = false;
  if (api_->easySetopt(t.easy, CURLOPT_URL, location) != CURLE_OK ||
      api_->multiAddHandle(multi_, t.easy) != CURLM_OK) {
    t.redirectRefused = "could not follow a redirect";
    return false;
  }
  return true;
}

void CurlHttp::finish(Transfer& t, int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  WebRequest& r = *t.request;
  long status = 0;
  api_->easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.httpStatus = status;
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    // The server answered and did its work; only the body is not kept. A failure here would
    // make a caller retry something that already happened (a score stored twice).
    r.dropped = true;
    if (status >= 400 || status == 0) r.errorText = status ? "HTTP " + std::to_string(status) : "no answer";
  } else if (code != CURLE_OK) {
    r.errorText = t.errorBuffer[0] ? t.errorBuffer : api_->easyStrerror(code);
  } else if (!t.redirectRefused.empty()) {
    r.errorText = t.redirectRefused;  // the answer is the redirect's, not what was asked for
  } else {
    // A cut-off body is never handed out; an error page's body is, for the log.
    r.body.assign(t.received.begin(), t.received.end());
    r.data = std::move(t.received);
    if (status >= 400) r.errorText = "HTTP " + std::to_string(status);
  }
  r.done = true;
}

}  // namespace platform
