#include "server/HttpFront.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

constexpr size_t kReadChunk = 16 * 1024;
constexpr int kDrainMs = 1000;        // after a refusal, the rest of what the peer sends is read away
constexpr size_t kKeepCapacity = 32 * 1024;  // buffers larger than this are given back between requests
constexpr int kAcceptBurst = 64;
constexpr int64_t kTrimEveryMs = 5000;
constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

void peerOf(const sockaddr_storage& a, std::string& addr, int& port) {
  char buf[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, buf, sizeof buf);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], buf, sizeof buf);
    else inet_ntop(AF_INET6, &v6.sin6_addr, buf, sizeof buf);
    port = ntohs(v6.sin6_port);
  }
  addr = buf;
}

void giveBackIfLarge(std::string& s) {
  if (s.capacity() > kKeepCapacity) std::string(s).swap(s);
}

struct Job {
  int fd;
  uint64_t serial;
  httplib::Request req;
  bool keepAlive, headOnly;
  Clock::time_point ready;
};

struct Finished {
  int fd;
  uint64_t serial;
  std::string bytes;
  bool keepAlive;
  size_t sent = 0;      // already written by the thread that answered
  bool broken = false;  // that write failed: the peer is gone
};

}  // namespace

struct Reply::Pending {
  HttpFront::Impl* front;
  Job job;
};

namespace {

// The request the worker on this thread is handling, for HttpFront::later().
thread_local std::unique_ptr<Reply::Pending>* current = nullptr;

struct Conn {
  enum class State { Reading, Busy, Writing, Draining };
  int fd = -1;
  uint64_t serial = 0;
  std::string peer;
  int peerPort = 0;
  State state = State::Reading;
  std::string in;  // the request (and any pipelined after it) read so far
  std::string out;
  size_t sent = 0;
  bool closeAfterWrite = false;
  bool headDone = false;
  HeadResult head;
  httplib::Request req;
  int64_t deadline = 0;
  int64_t since = 0;  // when its current wait began: the longest waiting makes room first
  uint32_t interest = 0;
  bool hungUp = false;  // while Busy: closed once its answer is collected, not before
};

}  // namespace

struct HttpFront::Impl {
  HttpFront& front;
  int listenFd = -1, epollFd = -1, wakeFd = -1;
  std::unordered_map<int, std::unique_ptr<Conn>> conns;
  uint64_t nextSerial = 1;
  size_t outstanding = 0;  // requests handed to workers and not yet collected
  bool listening = false;
  std::atomic<bool> stopping{false};
  size_t peakConns = 0;
  int64_t nextTrim = 0;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::vector<Finished> finished;
  bool quit = false;
  std::vector<std::thread> workers;

  explicit Impl(HttpFront& f) : front(f) { wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~Impl() {
    for (auto& [fd, c] : conns) ::close(fd);
    if (listenFd >= 0) ::close(listenFd);
    if (epollFd >= 0) ::close(epollFd);
    if (wakeFd >= 0) ::close(wakeFd);
  }

  const FrontSettings& settings() const { return front.settings_; }

  void setInterest(Conn& c, uint32_t events) {
    if (c.interest == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = c.fd;
    ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
    c.interest = events;
  }

  void closeConn(Conn& c) {
    const int fd = c.fd;
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    conns.erase(fd);  // c is gone from here on
    --front.counters_.open;
  }

  // Room for one more: the connection waiting longest with no request in a worker goes.
  bool evictOne() {
    Conn* oldest = nullptr;
    for (auto& [fd, c] : conns)
      if (c->state != Conn::State::Busy && (!oldest || c->since < oldest->since)) oldest = c.get();
    if (!oldest) return false;
    ++front.counters_.evicted;
    closeConn(*oldest);
    return true;
  }

  // A few at a time, so that the connections already open are read between two bursts and a
  // connect flood cannot push out a client before its request is looked at.
  void acceptSome() {
    for (int n = 0; n < kAcceptBurst; ++n) {
      sockaddr_storage a{};
      socklen_t len = sizeof a;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if ((errno == EMFILE || errno == ENFILE) && evictOne()) continue;
        if (errno == EMFILE || errno == ENFILE) pauseListening();
        return;
      }
      if (conns.size() >= settings().maxConnections && !evictOne()) {
        ::close(fd);
        continue;
      }
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<Conn>();
      c->fd = fd;
      c->serial = nextSerial++;
      peerOf(a, c->peer, c->peerPort);
      c->since = nowMs();
      c->deadline = c->since + settings().idleTimeoutMs;
      c->interest = EPOLLIN | EPOLLRDHUP;
      epoll_event ev{};
      ev.events = c->interest;
      ev.data.fd = fd;
      if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        continue;
      }
      conns.emplace(fd, std::move(c));
      ++front.counters_.open;
      ++front.counters_.accepted;
    }
  }

  void pauseListening() {
    if (!listening) return;
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
    listening = false;
  }
  void resumeListening() {
    if (listening || listenFd < 0 || stopping) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listenFd;
    listening = ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev) == 0;
  }

  // A refusal made here, before any handler: answered, logged, and the connection closed after.
  void refuse(Conn& c, int status, const std::string& reason) {
    if (status == 408) ++front.counters_.timedOut;
    else ++front.counters_.malformed;
    c.req.remote_addr = c.peer;
    c.req.remote_port = c.peerPort;
    if (c.req.method.empty()) {
      // A head refused before it was read whole: what its first line says, for the log only.
      const std::string_view first(c.in.data(), std::min({c.in.find('\n'), c.in.size(), settings().head.maxTarget + 32}));
      const size_t sp = first.find(' ');
      c.req.method = first.substr(0, std::min<size_t>(sp, 16));
      if (sp != std::string_view::npos) c.req.target = first.substr(sp + 1, first.find(' ', sp + 1) - sp - 1);
      c.req.path = httplib::detail::decode_url(c.req.target.substr(0, c.req.target.find('?')), false);
    }
    httplib::Response res;
    res.status = status;
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
    if (front.handlers_.answered) front.handlers_.answered(c.req, res, 0.0);
    c.closeAfterWrite = true;
    startWrite(c, writeRefusal(status, reason));
  }

  // Reads the head once its end may have arrived; false if the connection was refused.
  bool tryHead(Conn& c) {
    c.req = httplib::Request{};
    HeadResult h = readHead(c.in, settings().head, c.req);
    if (h.kind == HeadResult::Kind::NeedMore) return true;
    if (h.kind == HeadResult::Kind::Refused) {
      refuse(c, h.status, h.reason);
      return false;
    }
    c.req.remote_addr = c.peer;
    c.req.remote_port = c.peerPort;
    const size_t cap = front.handlers_.bodyLimit ? front.handlers_.bodyLimit(c.req) : 0;
    if (h.contentLength > cap) {
      refuse(c, 413, cap == 0 ? std::string("this request takes no body")
                              : "the body is larger than " + std::to_string(cap) + " bytes");
      return false;
    }
    c.head = h;
    c.headDone = true;
    c.in.reserve(h.headBytes + h.contentLength);
    if (h.expectContinue && c.in.size() < h.headBytes + h.contentLength)
      ::send(c.fd, kContinue, std::strlen(kContinue), MSG_NOSIGNAL);
    return true;
  }

  // Hands the request over once it is whole; true if it was.
  bool tryDispatch(Conn& c) {
    if (!c.headDone || c.in.size() < c.head.headBytes + c.head.contentLength) return false;
    const bool headOnly = c.req.method == "HEAD";
    Job j{c.fd, c.serial, std::move(c.req), c.head.keepAlive && !stopping, headOnly, Clock::now()};
    j.req.body = c.in.substr(c.head.headBytes, c.head.contentLength);
    c.in.erase(0, c.head.headBytes + c.head.contentLength);
    giveBackIfLarge(c.in);
    c.headDone = false;
    c.state = Conn::State::Busy;
    setInterest(c, 0);
    ++outstanding;
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(j));
    }
    wake.notify_one();
    return true;
  }

  void onReadable(Conn& c, uint32_t events) {
    char buf[kReadChunk];
    if (c.state == Conn::State::Draining) {
      for (;;) {
        const ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
        if (r > 0) continue;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) return;
        return closeConn(c);
      }
    }
    if (c.state != Conn::State::Reading) {
      // Only hang-ups arrive here (nothing else is asked for): the answer has nobody to go to.
      if (!(events & (EPOLLHUP | EPOLLERR))) return;
      if (c.state != Conn::State::Busy) return closeConn(c);
      // The thread answering it may be writing to the descriptor: it stays open until the
      // answer is collected, and out of the poll meanwhile.
      ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
      c.hungUp = true;
      return;
    }
    for (int round = 0; round < 4; ++round) {
      size_t want = sizeof buf;
      if (c.headDone) want = std::min(want, c.head.headBytes + c.head.contentLength - c.in.size());
      const ssize_t r = ::recv(c.fd, buf, want, 0);
      if (r > 0) {
        if (c.in.empty() && !c.headDone) {  // the first byte of a request starts its clock
          c.since = nowMs();
          c.deadline = c.since + settings().requestTimeoutMs;
        }
        const bool newline = std::memchr(buf, '\n', static_cast<size_t>(r)) != nullptr;
        c.in.append(buf, static_cast<size_t>(r));
        if (!c.headDone && (newline || c.in.size() > settings().head.maxHeadBytes) && !tryHead(c)) return;
        if (tryDispatch(c)) return;
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EAGAIN) return;
      return closeConn(c);  // the peer went, or the socket failed
    }
  }

  void startWrite(Conn& c, std::string bytes, size_t sent = 0) {
    c.out = std::move(bytes);
    c.sent = sent;
    c.state = Conn::State::Writing;
    c.since = nowMs();
    c.deadline = c.since + settings().writeTimeoutMs;
    onWritable(c);
  }

  void onWritable(Conn& c) {
    if (c.state != Conn::State::Writing) return;
    while (c.sent < c.out.size()) {
      const ssize_t r = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (r > 0) {
        c.sent += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EAGAIN) return setInterest(c, EPOLLOUT);
      return closeConn(c);
    }
    c.out.clear();
    giveBackIfLarge(c.out);
    const int64_t now = nowMs();
    if (c.closeAfterWrite || stopping) {
      // Half-closed, then what the peer still sends is read away for a moment, so that it
      // sees the answer instead of a reset.
      ::shutdown(c.fd, SHUT_WR);
      c.in.clear();
      giveBackIfLarge(c.in);
      c.state = Conn::State::Draining;
      c.deadline = now + kDrainMs;
      return setInterest(c, EPOLLIN | EPOLLRDHUP);
    }
    c.state = Conn::State::Reading;
    c.since = now;
    c.deadline = now + (c.in.empty() ? settings().idleTimeoutMs : settings().requestTimeoutMs);
    // A request sent behind the last one may already be here whole.
    if (!c.in.empty() && c.in.find('\n') != std::string::npos && !tryHead(c)) return;
    if (tryDispatch(c)) return;
    setInterest(c, EPOLLIN | EPOLLRDHUP);
  }

  void collectFinished() {
    uint64_t ignored;
    while (::read(wakeFd, &ignored, sizeof ignored) > 0) {
    }
    std::vector<Finished> ready;
    {
      std::lock_guard lock(mutex);
      ready.swap(finished);
    }
    for (Finished& f : ready) {
      --outstanding;
      const auto it = conns.find(f.fd);
      if (it == conns.end() || it->second->serial != f.serial) continue;  // closed meanwhile
      Conn& c = *it->second;
      if (c.hungUp || f.broken) {
        closeConn(c);
        continue;
      }
      c.closeAfterWrite = !f.keepAlive;
      startWrite(c, std::move(f.bytes), f.sent);
    }
  }

  void sweep(int64_t now) {
    std::vector<int> due;
    for (auto& [fd, c] : conns)
      if (c->state != Conn::State::Busy && now >= c->deadline) due.push_back(fd);
    for (int fd : due) {
      const auto it = conns.find(fd);
      if (it == conns.end()) continue;
      Conn& c = *it->second;
      if (c.state == Conn::State::Reading && (!c.in.empty() || c.headDone))
        refuse(c, 408, "the request was not whole within " + std::to_string(settings().requestTimeoutMs / 1000) + " s");
      else
        closeConn(c);  // idle, or an answer or a drain that did not finish
    }
    resumeListening();
    // Buffers of connections that were cut go back to the system, not only to the heap, so
    // the memory a flood took is given back once it is over.
    peakConns = std::max(peakConns, conns.size());
    if (now >= nextTrim) {
      if (conns.size() * 2 < peakConns) ::malloc_trim(0);
      peakConns = conns.size();
      nextTrim = now + kTrimEveryMs;
    }
  }

  void work() {
    for (;;) {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return quit || !jobs.empty(); });
      if (jobs.empty()) return;
      auto p = std::make_unique<Reply::Pending>(Reply::Pending{this, std::move(jobs.front())});
      jobs.pop_front();
      lock.unlock();

      readFormBody(p->job.req);
      httplib::Response res;
      current = &p;
      try {
        front.handlers_.handle(p->job.req, res);
      } catch (...) {  // a handler's fault answers 500 and ends nothing else
        res = httplib::Response{};
        res.status = 500;
        res.set_content("the server failed on this request\n", "text/plain; charset=utf-8");
      }
      current = nullptr;
      if (p) finish(*p, std::move(res));  // else the handler took it to answer later
    }
  }

  // Any thread. The answer is written here as far as the socket takes it without waiting (the
  // door's thread, which every connection shares, then has less to do), and the door writes
  // the rest and reads the next request. While its request is in a worker a connection is
  // neither read nor closed by the door, so this thread may write to it.
  void finish(Reply::Pending& p, httplib::Response res) {
    if (res.status < 0) res.status = 200;
    Job& j = p.job;
    const double seconds = std::chrono::duration<double>(Clock::now() - j.ready).count();
    if (front.handlers_.answered) front.handlers_.answered(j.req, res, seconds);
    Finished f{j.fd, j.serial, writeAnswer(res, j.keepAlive, j.headOnly), j.keepAlive};
    while (f.sent < f.bytes.size()) {
      const ssize_t r = ::send(f.fd, f.bytes.data() + f.sent, f.bytes.size() - f.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r > 0) {
        f.sent += static_cast<size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      f.broken = !(r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
      break;
    }
    std::unique_lock lock(mutex);
    const bool first = finished.empty();
    finished.push_back(std::move(f));
    lock.unlock();
    // The door reads the counter before it takes the list: one wake for whatever is waiting.
    if (first) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t w = ::write(wakeFd, &one, sizeof one);
    }
  }

  bool run() {
    epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0 || wakeFd < 0 || listenFd < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wakeFd;
    ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
    resumeListening();
    for (int i = 0; i < std::max(1, settings().workers); ++i) workers.emplace_back([this] { work(); });

    std::vector<epoll_event> events(256);
    int64_t nextSweep = 0, stopDeadline = -1;
    for (;;) {
      const int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 100);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listenFd) {
          acceptSome();
          continue;
        }
        if (fd == wakeFd) {
          collectFinished();
          continue;
        }
        const auto it = conns.find(fd);
        if (it == conns.end()) continue;
        const uint64_t serial = it->second->serial;
        if (events[i].events & EPOLLOUT) onWritable(*it->second);
        const auto again = conns.find(fd);
        if (again != conns.end() && again->second->serial == serial &&
            (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
          onReadable(*again->second, events[i].events);
      }
      const int64_t now = nowMs();
      if (stopping && stopDeadline < 0) {
        // No new connections and no new requests; the ones in workers are answered.
        stopDeadline = now + settings().stopDrainMs;
        pauseListening();
        ::close(listenFd);
        listenFd = -1;
        std::vector<int> reading;
        for (auto& [fd, c] : conns)
          if (c->state == Conn::State::Reading || c->state == Conn::State::Draining) reading.push_back(fd);
        for (int fd : reading) closeConn(*conns.at(fd));
      }
      if (now >= nextSweep) {
        sweep(now);
        nextSweep = now + 100;
      }
      if (stopDeadline >= 0) {
        bool writing = false;
        for (auto& [fd, c] : conns) writing = writing || c->state == Conn::State::Writing;
        if ((outstanding == 0 && !writing) || now >= stopDeadline) break;
      }
    }
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    workers.clear();
    while (!conns.empty()) closeConn(*conns.begin()->second);
    return true;
  }
};

HttpFront::HttpFront(FrontSettings settings, Handlers handlers)
    : settings_(std::move(settings)), handlers_(std::move(handlers)), impl_(std::make_unique<Impl>(*this)) {}

HttpFront::~HttpFront() = default;

int HttpFront::bind(const std::string& host, int port, std::string& error) {
  // Every connection is a descriptor: take what the system allows, and no more connections.
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
    if (lim.rlim_cur < lim.rlim_max) {
      lim.rlim_cur = lim.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &lim);
      ::getrlimit(RLIMIT_NOFILE, &lim);
    }
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur > 64)
      settings_.maxConnections = std::min<size_t>(settings_.maxConnections, lim.rlim_cur - 64);
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = host + ":" + std::to_string(port);
  if (const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found);
      rc != 0) {
    error = "cannot listen on " + where + ": " + ::gai_strerror(rc);
    return -1;
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Reuse of an address left in TIME_WAIT, so a restart can bind at once; never SO_REUSEPORT,
  // which would let a second server take half the traffic of the first.
  const int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::freeaddrinfo(found);
    return -1;
  }
  ::freeaddrinfo(found);
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string ignored;
  int bound = port;
  peerOf(a, ignored, bound);
  impl_->listenFd = fd;
  return bound;
}

bool HttpFront::run() { return impl_->run(); }

Reply HttpFront::later() {
  if (!current || !*current) return Reply();
  return Reply(std::move(*current));
}

Reply::Reply(std::unique_ptr<Pending> p) : pending_(std::move(p)) {}
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&& o) noexcept {
  if (this != &o) {
    Reply dropped(std::move(pending_));  // an unsent one answers 500 as it goes
    pending_ = std::move(o.pending_);
  }
  return *this;
}
Reply::~Reply() {
  if (!pending_) return;
  httplib::Response res;
  res.status = 500;
  res.set_content("the server failed on this request\n", "text/plain; charset=utf-8");
  send(std::move(res));
}

void Reply::send(httplib::Response res) {
  if (!pending_) return;
  const std::unique_ptr<Pending> p = std::move(pending_);
  p->front->finish(*p, std::move(res));
}

void HttpFront::stop() {
  impl_->stopping = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t w = ::write(impl_->wakeFd, &one, sizeof one);
}

}  // namespace server
