/*
 * Tests two HTTP clients through the same request interface: one that answers from scripted
 * tables, and one on libcurl that talks to an httplib server started in-process on a loopback
 * port. A test starts a request, keeps its handle and drives poll() from its own thread until the
 * handle says it is done, then reads status, text, bytes or error. The server's handlers run on
 * other threads and leave what they received in fixture fields shared under one mutex. The last
 * tests swap the name libcurl is opened by, which is state of the whole process, and call reset()
 * before they end.
 */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/CurlHttp.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/FakeHttp.h"

using namespace std::chrono_literals;
using platform::CurlHttp;
using platform::FakeHttp;
using platform::FormFields;
using platform::WebRequest;

// ---- scripted backend ------------------------------------------------------------------

TEST(FakeHttp, MatchesExactThenLongestPrefixThenFallback) {
  FakeHttp http;
  http.answerPrefix("http://a/", {200, "short", "", 0});
  http.answerPrefix("http://a/ads/", {200, "long", "", 0});
  http.answer("http://a/ads/x", {200, "exact", "", 0});
  http.answer("http://a/gone", {404, "nope", "", 0});
  http.fail("http://a/down", "Couldn't connect");

  struct Case {
    std::string url, body, error;
  };
  // An HTTP failure keeps the body the server sent beside its error text, while a failed
  // connection has only the error. An address nobody scripted also ends as an error that names it,
  // so a forgotten entry shows up at once.
  const Case cases[] = {{"http://a/ads/x", "exact", ""},
                        {"http://a/ads/y", "long", ""},
                        {"http://a/z", "short", ""},
                        {"http://a/gone", "nope", "HTTP 404"},
                        {"http://a/down", "", "Couldn't connect"},
                        {"http://b/", "", "no answer scripted for http://b/"}};
  for (const Case& c : cases) {
    auto r = http.get(c.url);
    EXPECT_FALSE(r->isDone()) << c.url;  // never completes inside the call that starts it
    http.poll();
    ASSERT_TRUE(r->isDone()) << c.url;
    EXPECT_EQ(r->text(), c.body) << c.url;
    EXPECT_EQ(r->error(), c.error) << c.url;
  }
}

TEST(FakeHttp, DelaysAndRecordsCallsInOrder) {
  FakeHttp http;
  // The last field is the number of polls an answer sits out. With 2 the post is still open after
  // the second poll and done after the third; the image, with 0, is done after the first although
  // it was started later.
  http.answer("http://s/post", {200, "ok", "", 2});
  // The length is given because the data ends in a zero byte: built from the literal alone, the
  // string would stop there and hold 4 bytes instead of 5.
  http.answer("http://s/img", {200, std::string("\x89PNG\0", 5), "", 0});

  auto post = http.postForm("http://s/post", {{"b", "2"}, {"a", "1"}});
  auto img = http.getImage("http://s/img");
  http.poll();
  EXPECT_TRUE(img->isDone());
  EXPECT_EQ(img->bytes().size(), 5u);
  http.poll();
  EXPECT_FALSE(post->isDone());
  http.poll();
  EXPECT_TRUE(post->isDone());
  EXPECT_EQ(post->text(), "ok");
  EXPECT_EQ(http.pending(), 0u);

  // Calls are listed in the order they were started, not finished: the post comes first though the
  // image completed two polls earlier. Its fields stay as passed, b before a, not sorted.
  ASSERT_EQ(http.calls().size(), 2u);
  EXPECT_EQ(http.calls()[0].method, "POST");
  EXPECT_EQ(http.calls()[0].fields, (FormFields{{"b", "2"}, {"a", "1"}}));
  EXPECT_EQ(http.calls()[1].method, "GET");
  EXPECT_TRUE(http.calls()[1].image);
}

// ---- libcurl backend against a loopback server -------------------------------------------

TEST(CurlHttpForm, EncodesInOrder) {
  EXPECT_EQ(CurlHttp::encodeForm({}), "");
  // An empty value still sends its name and the equals sign.
  EXPECT_EQ(CurlHttp::encodeForm({{"z", "1"}, {"a", ""}}), "z=1&a=");
  // Letters, digits and - . _ ~ pass unchanged. A space becomes %20 rather than a plus, a real
  // plus becomes %2B, and a character of two UTF-8 bytes gives two escapes, here %C3%A9.
  EXPECT_EQ(CurlHttp::encodeForm({{"e-mail", "a.b_c~d@x.org"}, {"q", "a b&c=d+\xC3\xA9/"}}),
            "e-mail=a.b_c~d%40x.org&q=a%20b%26c%3Dd%2B%C3%A9%2F");
}

// Gives each test a fresh server on a port of its own, with one route for each behaviour the
// client must cope with. Tests may read the received fields only under mutex_, because handlers
// write them from the server's threads.
class CurlHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set_keep_alive_timeout(1);
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello there", "text/plain");
    });
    server_.Get("/image", [](const httplib::Request&, httplib::Response& res) {
      // The explicit length of 10 keeps the two zero bytes at the end, which the image test checks
      // for.
      res.set_content(std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png");
    });
    server_.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      receivedBody_ = req.body;
      receivedType_ = req.get_header_value("Content-Type");
      res.set_content("stored", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/refused", [](const httplib::Request&, httplib::Response& res) {
      res.status = 400;
      res.set_content("bad request", "text/plain");
    });
    server_.Get("/last-ok", [](const httplib::Request&, httplib::Response& res) {
      res.status = 399;
      res.set_content("fine", "text/plain");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/hello");
    });
    // Redirects elsewhere: "localhost" is the same server under another origin.
    auto to = [this](const std::string& host, const std::string& path, int status) {
      // The port is read when a request arrives, not here: port_ is still 0 while the routes are
      // being registered. Host, path and status are copied, since the handler outlives this call.
      return [this, host, path, status](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://" + host + ":" + std::to_string(port_) + path, status);
      };
    };
    server_.Post("/post-other", to("localhost", "/catch", 307));
    server_.Post("/post-other-308", to("localhost", "/catch", 308));
    server_.Post("/post-same", to("127.0.0.1", "/form", 307));
    server_.Post("/post-same-302", to("127.0.0.1", "/form", 302));
    server_.Get("/get-other", to("localhost", "/hello", 302));
    server_.Get("/image-other", to("localhost", "/image", 302));
    server_.Post("/catch", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Appends instead of overwriting, so a single request that got through stays visible to a
      // check made after many others.
      caught_ += req.get_header_value("X-Analytics-Key") + "|" + req.body + ";";
      res.set_content("caught", "text/plain");
    });
    server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // The wait gives up the mutex, so other handlers and the test can go on using it while this
      // answer is held back. The 10 s limit ends the handler even if nobody releases it.
      released_.wait_for(lock, 10s, [this] { return release_; });
      res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4000, 'x'), "text/plain");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // No length announced: the cap has to be enforced while the body streams in.
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // The provider is called again with the offset reached so far: eight parts of 500 bytes
        // make 4000, then done() ends the body.
        if (offset >= 4000) {
          sink.done();
        } else {
          const std::string part(500, 'y');
          sink.write(part.data(), part.size());
        }
        return true;
      });
    });
    // Binding comes before the thread starts, so the port is known to url() and to the redirect
    // handlers before any request. If it fails, SetUp stops here with no thread started, which is
    // why TearDown asks joinable().
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits at most 200 times 5 ms, about a second, for the server to be running.
    for (int i = 0; i < 200 && !server_.is_running(); ++i) std::this_thread::sleep_for(5ms);
  }

  void TearDown() override {
    {
      // Set under the mutex so that a /slow handler between testing the flag and going to sleep
      // cannot miss the wake-up. It has to come before stop and join, or the join could wait out
      // that handler's 10 s.
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Polls as the frame loop would, with a bound so that a fault cannot hang the suite.
  static bool await(CurlHttp& http, const WebRequest& r, std::chrono::milliseconds limit = 5s) {
    // A steady clock keeps the limit right if the system time is changed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!r.isDone() && std::chrono::steady_clock::now() < end) {
      http.poll();
      std::this_thread::sleep_for(2ms);
    }
    // Reports the request's own state, not whether time ran out, so one that finishes in the very
    // last poll still counts.
    return r.isDone();
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Guards release_ and the three received strings below.
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::string receivedBody_, receivedType_, caught_;
};

TEST_F(CurlHttpTest, CompletesGetsWithStatusBodyAndErrorText) {
  CurlHttp http(1s, 3s, 1000);
  struct Case {
    std::string path;
    long status;
    std::string body, error;
  };
  // A redirect that was followed reports the final answer: /moved gives 200 and the text of
  // /hello, with no trace of the 302.
  const Case cases[] = {{"/hello", 200, "hello there", ""},
                        {"/moved", 200, "hello there", ""},
                        {"/missing", 404, "not here", "HTTP 404"},
                        // The first status that is a failure, and the last that is not.
                        {"/refused", 400, "bad request", "HTTP 400"},
                        {"/last-ok", 399, "fine", ""}};
  for (const Case& c : cases) {
    auto r = http.get(url(c.path));
    EXPECT_FALSE(r->isDone());
    ASSERT_TRUE(await(http, *r)) << c.path;
    EXPECT_EQ(r->status(), c.status) << c.path;
    EXPECT_EQ(r->text(), c.body) << c.path;
    EXPECT_EQ(r->error(), c.error) << c.path;
  }
  EXPECT_EQ(http.inFlight(), 0u);

  auto img = http.getImage(url("/image"));
  ASSERT_TRUE(await(http, *img));
  EXPECT_EQ(img->error(), "");
  // The first byte is above 0x7F and the last is zero, so signed bytes or a body cut at a zero
  // would both show here.
  ASSERT_EQ(img->bytes().size(), 10u);
  EXPECT_EQ(img->bytes()[0], 0x89);
  EXPECT_EQ(img->bytes()[9], 0);
}

TEST_F(CurlHttpTest, PostsFormFieldsInOrder) {
  CurlHttp http;
  auto r = http.postForm(url("/form"),
                         {{"score", "1200"}, {"email", "a+b@x.org"}, {"device", "id 7&8"}});
  ASSERT_TRUE(await(http, *r));
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->text(), "stored");
  std::lock_guard lock(mutex_);
  // The plus in the address must arrive as %2B, because form decoders read a bare plus as a space.
  EXPECT_EQ(receivedBody_, "score=1200&email=a%2Bb%40x.org&device=id%207%268");
  EXPECT_EQ(receivedType_, "application/x-www-form-urlencoded");
}

TEST_F(CurlHttpTest, ReportsFailuresAsErrorText) {
  // Bound but never listening: connections to it are refused, and no one else can take it.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still zero, so the system picks a free one; getsockname reads back which,
  // in network byte order.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  // Both time limits are well under the 5 s of await and the 10 s of /slow, so the timeout seen is
  // the client's own error and not the test giving up.
  CurlHttp http(1s, 300ms, 1000);
  struct Case {
    std::string url, errorPart;
  };
  // The first letter is left out of some fragments so that they match whether libcurl's message
  // writes the word with a capital or not.
  const Case cases[] = {{refused, "onnect"},
                        {url("/slow"), "timed out"},
                        {url("/loop"), "redirects"},
                        {"file:///etc/hostname", "rotocol"},
                        {"ftp://127.0.0.1:" + std::to_string(port_) + "/", "rotocol"}};
  for (const Case& c : cases) {
    auto r = http.get(c.url);
    ASSERT_TRUE(await(http, *r)) << c.url;
    EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << c.url << ": " << r->error();
    EXPECT_EQ(r->text(), "") << c.url;
  }
  ::close(sock);
}

// The server answered and did its work: only the body over the cap is not kept, so a caller
// does not take a stored score for a failure and post it again.
TEST_F(CurlHttpTest, AnswerOverTheCapKeepsSuccessAndDropsTheBody) {
  // The last argument is the cap on text bodies: both 4000-byte answers exceed 2000, while the 11
  // bytes of /hello fit. In the chunked one the total passes the cap with the fifth part, at 2500.
  CurlHttp http(1s, 3s, 1000, 2000);
  for (const char* path : {"/big", "/big-chunked"}) {
    auto r = http.get(url(path));
    ASSERT_TRUE(await(http, *r)) << path;
    EXPECT_EQ(r->error(), "") << path;
    EXPECT_EQ(r->status(), 200) << path;
    EXPECT_TRUE(r->bodyDropped()) << path;
    EXPECT_EQ(r->text(), "") << path;
  }
  auto small = http.get(url("/hello"));
  ASSERT_TRUE(await(http, *small));
  EXPECT_FALSE(small->bodyDropped());
  // Pictures have a cap of their own.
  auto img = http.getImage(url("/big"));
  ASSERT_TRUE(await(http, *img));
  EXPECT_TRUE(img->bodyDropped());
}

TEST_F(CurlHttpTest, PostsABodyWithItsHeadersAndRefusesHeaderInjection) {
  CurlHttp http;
  auto r = http.postBody(url("/form"), "{\"a\":1}\n", {"Content-Type: application/x-ndjson"});
  ASSERT_TRUE(await(http, *r));
  EXPECT_EQ(r->error(), "");
  {
    // The block frees the mutex before another request is made; the /form handler needs the same
    // one to answer.
    std::lock_guard lock(mutex_);
    EXPECT_EQ(receivedBody_, "{\"a\":1}\n");
    EXPECT_EQ(receivedType_, "application/x-ndjson");
  }
  // A line break inside a header line would put a second header on the wire. The request is
  // refused within the call, so it is done without a single poll.
  auto bad = http.postBody(url("/form"), "x", {"X-Key: a\r\nX-Other: b"});
  EXPECT_TRUE(bad->isDone());
  EXPECT_EQ(bad->error(), "bad header line");
}

// A request with a key, a body or the player's fields never reaches another origin through a
// redirect; within its own origin it goes on (a post only where 307/308 keep the method).
TEST_F(CurlHttpTest, RedirectsToAnotherOriginAreNotFollowedByRequestsThatCarryAnything) {
  // The whole table runs with the setting off and on, and the outcome must be the same both ways.
  for (bool settled : {false, true}) {
    CurlHttp http(1s, 3s);
    http.setSettled(settled);
    struct Case {
      std::string path;
      bool form;
      std::string error, body;
    };
    const Case cases[] = {
        {"/post-other", false, "HTTP 307: redirected to another origin, not followed", ""},
        {"/post-other-308", true, "HTTP 308: redirected to another origin, not followed", ""},
        {"/post-same-302", false, "HTTP 302: a post is not sent on to another address, not followed", ""},
        {"/post-same", false, "", "stored"},
        {"/post-same", true, "", "stored"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + (settled ? " settled" : ""));
      auto r = c.form ? http.postForm(url(c.path), {{"email", "me@example.com"}, {"imei", "DEVICE"}})
                      : http.postBody(url(c.path), "{\"event\":\"E\"}\n", {"X-Analytics-Key: SECRET"});
      ASSERT_TRUE(await(http, *r));
      if (settled) {
        EXPECT_TRUE(r->isDone());
      }
      EXPECT_EQ(r->error(), c.error);
      EXPECT_EQ(r->text(), c.body);
    }
    // This get has no body or extra header, but its query holds a field, so it stops at the
    // redirect. The /moved route, which stays on its own origin, is followed.
    auto get = http.get(url("/get-other?device_imei=DEVICE"));
    ASSERT_TRUE(await(http, *get));
    EXPECT_EQ(get->error(), "HTTP 302: redirected to another origin, not followed");
    // A picture carries nothing and may come from where it moved to.
    auto img = http.getImage(url("/image-other"));
    ASSERT_TRUE(await(http, *img));
    EXPECT_EQ(img->error(), "");
    EXPECT_EQ(img->bytes().size(), 10u);
  }
  std::lock_guard lock(mutex_);
  EXPECT_EQ(caught_, "") << "nothing reached the other origin";
  // Holds what /form received last, which is the form post to /post-same, the last case in the
  // table. It shows that a 307 within the origin passes the fields on whole; adding a case after
  // it changes this value.
  EXPECT_EQ(receivedBody_, "email=me%40example.com&imei=DEVICE");
}

TEST_F(CurlHttpTest, DroppedAndUnfinishedRequestsAreCleanedUp) {
  auto http = std::make_unique<CurlHttp>();
  http->get(url("/hello"));  // result dropped at once: still runs to its end
  auto slow = http->get(url("/slow"));
  const auto end = std::chrono::steady_clock::now() + 5s;
  // The count falls from 2 to 1 when /hello ends, although nobody holds its result. The clock
  // bounds the loop in case it does not.
  while (http->inFlight() > 1 && std::chrono::steady_clock::now() < end) {
    http->poll();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(http->inFlight(), 1u);
  EXPECT_FALSE(slow->isDone());
  // The handle outlives the client. Destroying the client must mark it done, or a caller watching
  // isDone() would wait for good.
  http.reset();
  EXPECT_TRUE(slow->isDone());
  EXPECT_EQ(slow->error(), "request cancelled");
}

// ---- the library opened at run time ----------------------------------------------------------

// The library under another name than any load so far (its full path): not ready until loaded.
static std::string curlUnderANewName() {
  std::string why;
  if (!platform::CurlLibrary::get(why)) return "";
  // RTLD_NOLOAD only finds a library that is already in the process, hence the get() above. It
  // still takes a reference, which the dlclose below gives back.
  void* h = dlopen(platform::CurlLibrary::kSoname, RTLD_NOW | RTLD_NOLOAD);
  link_map* map = nullptr;
  std::string path;
  // The name belongs to the loader's own record, so it is copied before the handle is closed. Any
  // failed step leaves the path empty, which the caller asserts against.
  if (h && dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
  if (h) dlclose(h);
  return path;
}

TEST_F(CurlHttpTest, RequestsMadeBeforeTheLibraryIsThereWaitForItAndThenRunInOrder) {
  const std::string path = curlUnderANewName();
  ASSERT_FALSE(path.empty());
  platform::CurlLibrary::useName(path);
  // The same file is already in the process under its usual name, yet readiness goes by the name
  // now set, so the client has to wait as on a first start.
  ASSERT_FALSE(platform::CurlLibrary::ready());
  {
    CurlHttp http;
    http.setWaitForLibrary(true);
    auto post = http.postForm(url("/form"), {{"score", "12"}});
    auto get = http.get(url("/hello"));
    // Polling alone must not start the load: the requests stay held, and count as in flight, until
    // loadInBackground() is called.
    for (int i = 0; i < 5; ++i) {
      http.poll();
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(post->isDone());
    EXPECT_FALSE(get->isDone());
    EXPECT_EQ(http.inFlight(), 2u);
    platform::CurlLibrary::loadInBackground();
    ASSERT_TRUE(await(http, *post));
    ASSERT_TRUE(await(http, *get));
    EXPECT_EQ(post->text(), "stored");
    EXPECT_EQ(get->text(), "hello there");
    std::lock_guard lock(mutex_);
    EXPECT_EQ(receivedBody_, "score=12");
  }
  {
    // Those still waiting when the client goes end as cancelled.
    platform::CurlLibrary::useName("libcurl-not-tried-yet.so.4");
    auto http = std::make_unique<CurlHttp>();
    http->setWaitForLibrary(true);
    auto held = http->get(url("/hello"));
    http->poll();
    EXPECT_FALSE(held->isDone());
    // No transfer was ever begun for this request, but it ends with the same error as one cut off
    // midway.
    http.reset();
    EXPECT_TRUE(held->isDone());
    EXPECT_EQ(held->error(), "request cancelled");
  }
  // The name was set through static calls and would otherwise carry over into the tests that run
  // after this one.
  platform::CurlLibrary::reset();
}

TEST_F(CurlHttpTest, WithoutTheLibraryEveryRequestFailsAndTheGameSaysItPlaysOffline) {
  platform::CurlLibrary::useName("libcurl-not-installed.so.4");
  // Capturing has to start before the first request, since that is what tries the load and prints
  // the message.
  testing::internal::CaptureStderr();
  CurlHttp now;  // loads on first use
  auto first = now.get(url("/hello"));
  CurlHttp later;
  later.setWaitForLibrary(true);
  auto held = later.postForm(url("/form"), {{"score", "12"}});
  later.poll();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first->isDone());
  EXPECT_EQ(first->error(), "HTTP is not available");
  // Only the start of the message with the library's name and its closing words are checked; the
  // text between them may vary.
  EXPECT_NE(said.find("velmora: no network library (libcurl-not-installed.so.4"), std::string::npos) << said;
  EXPECT_NE(said.find("; playing offline"), std::string::npos) << said;
  // Already known missing: a waiting client does not wait for a load that will not come.
  EXPECT_TRUE(held->isDone());
  EXPECT_EQ(held->error(), "HTTP is not available");
  std::lock_guard lock(mutex_);
  // The server was up all along, so an empty body shows the held post was never sent.
  EXPECT_EQ(receivedBody_, "");
  platform::CurlLibrary::reset();
}
