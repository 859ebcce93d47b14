#pragma once
// The server's door: one thread that accepts connections and reads requests without blocking,
// and a pool of workers that only ever see whole requests. A worker is never held by a client:
// a slow or idle connection costs a buffer and a descriptor, not a thread, so a thousand of
// them do not delay anyone else's answer.
//
// Every request has a deadline for its whole head and body, an idle kept-alive connection one
// of its own, and an answer that the peer does not read one more; the head and the body are
// capped (431, 413). When the connection table is full, the connection that has waited longest
// without a request in a worker makes room, so a flood of idle sockets cannot lock the door.
// Memory is bounded by connections × (head cap + body cap + one read).
//
// The listening socket is bound without port sharing: a busy port is an error at start.
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/HttpWire.h"

namespace server {

struct FrontSettings {
  HeadLimits head;
  int workers = 4;
  size_t maxConnections = 2048;
  int requestTimeoutMs = 10000;  // first byte of a request to its last
  int idleTimeoutMs = 5000;      // a kept-alive connection between requests
  int writeTimeoutMs = 10000;    // an answer the peer does not take
  int stopDrainMs = 5000;        // requests under way at a stop are finished within this
};

// What the door counts, for the metrics page.
struct FrontCounters {
  std::atomic<int64_t> open{0};       // connections open now
  std::atomic<int64_t> accepted{0};
  std::atomic<int64_t> timedOut{0};   // requests cut at their deadline (head or body unfinished)
  std::atomic<int64_t> evicted{0};    // closed to make room for a new connection
  std::atomic<int64_t> malformed{0};  // refused before any handler: bad or oversized heads, bodies
};

// The answer to one request, given later by a handler that waits for something else (a score
// post for its batch to be stored): the worker goes on to other requests meanwhile. Sent once,
// from any thread, before the front's run() returns; one dropped unsent answers 500.
class Reply {
 public:
  Reply() = default;
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  ~Reply();
  explicit operator bool() const { return pending_ != nullptr; }
  void send(httplib::Response res);
  struct Pending;  // the front's own

 private:
  friend class HttpFront;
  explicit Reply(std::unique_ptr<Pending> p);
  std::unique_ptr<Pending> pending_;
};

class HttpFront {
 public:
  struct Handlers {
    // The most body bytes this request may carry (called on the door's thread after the head).
    std::function<size_t(const httplib::Request&)> bodyLimit;
    // Answers a whole request (on a worker).
    std::function<void(httplib::Request&, httplib::Response&)> handle;
    // Called once for every answer, the door's own refusals included, with the time from the
    // whole request to its answer; for the log and the metrics. Any thread.
    std::function<void(const httplib::Request&, const httplib::Response&, double seconds)> answered;
  };

  HttpFront(FrontSettings settings, Handlers handlers);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds and listens; port 0 picks a free one. Returns the port, or -1 with `error` set.
  int bind(const std::string& host, int port, std::string& error);
  // Serves until stop(); requests under way are answered before it returns.
  bool run();
  // Any thread, any number of times.
  void stop();
  const FrontCounters& counters() const { return counters_; }
  // From a handler, on its worker: the request being handled is answered by the Reply instead
  // of when the handler returns (the request stays valid until then; `res` is not sent).
  static Reply later();

 private:
  friend class Reply;
  struct Impl;
  FrontSettings settings_;
  Handlers handlers_;
  FrontCounters counters_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
