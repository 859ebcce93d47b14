#pragma once
// Scripted HTTP for tests: answers are looked up by URL when a request is made and delivered
// by a later poll(); every request made is recorded.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {

class FakeHttp : public Http {
 public:
  struct Answer {
    long status = 200;
    std::string body;   // also the bytes of an image download
    std::string error;  // non-empty: a transport failure with this text
    int delayPolls = 0;  // extra poll() calls before completion; 0 = done by the next poll()
  };
  struct Call {
    std::string method;  // "GET" or "POST"
    std::string url;
    FormFields fields;   // POST only, in the order given
    bool image = false;  // made through getImage()
    std::string body;    // postBody() only
    std::vector<std::string> headers;
  };

  // The exact URL wins; otherwise the longest matching prefix; otherwise the fallback.
  void answer(const std::string& url, Answer a) { exact_[url] = std::move(a); }
  void answerPrefix(const std::string& prefix, Answer a) { prefix_[prefix] = std::move(a); }
  void fail(const std::string& url, const std::string& error, int delayPolls = 0);
  // Used for URLs nothing matches; by default a failure naming the URL.
  void setFallback(Answer a) { fallback_ = std::move(a); hasFallback_ = true; }

  std::shared_ptr<WebRequest> get(const std::string& url) override;
  std::shared_ptr<WebRequest> postForm(const std::string& url, const FormFields& fields) override;
  std::shared_ptr<WebRequest> getImage(const std::string& url) override;
  std::shared_ptr<WebRequest> postBody(const std::string& url, const std::string& body,
                                       const std::vector<std::string>& headers) override;
  void poll() override;
  bool settled() const override { return true; }  // answers come by the poll, as scripted

  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  std::size_t pending() const { return pending_.size(); }
  int polls() const { return polls_; }

 private:
  struct Pending {
    std::shared_ptr<WebRequest> request;  // kept even if the caller dropped it
    Answer answer;
    int pollsLeft;
  };
  std::shared_ptr<WebRequest> start(Call call);
  Answer lookup(const std::string& url) const;

  std::map<std::string, Answer> exact_, prefix_;
  Answer fallback_;
  bool hasFallback_ = false;
  std::vector<Call> calls_;
  std::vector<Pending> pending_;
  int polls_ = 0;
};

}  // namespace platform
