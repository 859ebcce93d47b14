#pragma once
// HTTP over libcurl's multi interface: requests are started at once and advanced by poll()
// from the frame loop, which never waits on the network. Not thread-safe: one owner thread.
// The library is opened at run time (CurlLibrary.h): on first use, or, for a client told to
// wait for it (the window's, which loads it after its first frame), requests made before it is
// there are held and start in the first poll() after it is.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"

namespace platform {

struct CurlApi;

class CurlHttp : public Http {
 public:
  // Caps on what is kept of an answer: text answers, and pictures (getImage).
  static constexpr std::size_t kDefaultMaxBody = std::size_t{1} << 20;
  static constexpr std::size_t kDefaultMaxImage = std::size_t{8} << 20;

  explicit CurlHttp(std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
                    std::chrono::milliseconds totalTimeout = std::chrono::seconds(15),
                    std::size_t maxBodyBytes = kDefaultMaxBody, std::size_t maxImageBytes = kDefaultMaxImage);
  // Requests still running are aborted and completed with an error text.
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  std::shared_ptr<WebRequest> get(const std::string& url) override;
  std::shared_ptr<WebRequest> postForm(const std::string& url, const FormFields& fields) override;
  std::shared_ptr<WebRequest> getImage(const std::string& url) override;
  std::shared_ptr<WebRequest> postBody(const std::string& url, const std::string& body,
                                       const std::vector<std::string>& headers) override;
  void poll() override;

  std::size_t inFlight() const { return transfers_.size() + held_.size(); }
  // Requests wait for a library loaded elsewhere (CurlLibrary::loadInBackground) rather than
  // loading it themselves; a settled client never waits this way.
  void setWaitForLibrary(bool on) { waitForLibrary_ = on; }
  // Settled: every poll() waits until the requests made before it have finished (each within
  // its timeouts), so a request ends in the frame after it was made. For the simulator, whose
  // runs must come out the same however fast the server answers; the game never waits.
  void setSettled(bool on) { settled_ = on; }
  bool settled() const override { return settled_; }

  // application/x-www-form-urlencoded body, fields kept in the given order.
  static std::string encodeForm(const FormFields& fields);

 private:
  struct Transfer;
  struct Post {
    std::string body;
    std::vector<std::string> headers;
  };
  // A request made before the library was there.
  struct Held {
    std::shared_ptr<WebRequest> request;
    bool post;
    Post body;
    std::size_t cap;
    bool image;
  };
  std::shared_ptr<WebRequest> start(const std::string& url, const Post* post, std::size_t cap, bool image);
  void begin(const std::shared_ptr<WebRequest>& request, const Post* post, std::size_t cap, bool image);
  // True once the library is there or known missing; waits for it unless waitForLibrary_.
  bool libraryKnown();
  void startHeld();
  // A redirect answer of a request that follows its own: true when it was sent on (same
  // origin, within the hop limit, a post only for 307/308); otherwise it ends with the reason.
  bool followWithinOrigin(Transfer& t);
  void finish(Transfer& t, int curlCode);

  const CurlApi* api_ = nullptr;
  bool missing_ = false;  // the library could not be loaded: every request fails at once
  bool waitForLibrary_ = false;
  std::vector<Held> held_;
  void* multi_ = nullptr;  // CURLM*, kept opaque so that users need no curl headers
  long connectTimeoutMs_;
  long totalTimeoutMs_;
  std::size_t maxBody_;
  std::size_t maxImage_;
  bool settled_ = false;
  std::unordered_map<void*, std::unique_ptr<Transfer>> transfers_;  // keyed by CURL*
};

}  // namespace platform
