// The score server's door and its operator's side: heads and bodies read under caps, clients
// that hold connections without finishing a request, rate limits, the log, /healthz and
// /metrics, settings, and the program's start and stop.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <random>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/AccessLog.h"
#include "server/HttpWire.h"
#include "server/Metrics.h"
#include "server/RateLimit.h"
#include "server/Settings.h"
#include "support/ServerFixture.h"

using testing_support::ServerProcess;
using testing_support::TestServer;

namespace {

// The analytics batches below send this key in X-Analytics-Key; the fixture owns its value, so the
// tests and the server they start agree on it.
const char* const kKey = TestServer::kKey;

// A raw connection to the server, for what a well-behaved client library never sends.
class Raw {
 public:
  // A failed connect is not thrown but kept in ok_, for the caller to check. A successful one
  // means the kernel has taken the connection, not that the server has accepted it or read
  // anything from it.
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // Destroying a Raw is how a test hangs up: resetting its unique_ptr closes the socket at once,
  // whether or not an answer was read.
  ~Raw() { ::close(fd_); }
  // The object owns its descriptor. A copy would close the same number twice, and by then the
  // number might belong to another connection.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  bool ok() const { return ok_; }
  // One call may take only part of a long string, so this loops until every byte is handed over.
  // MSG_NOSIGNAL turns a write to a connection the server has closed into a false return; without
  // it SIGPIPE would end the whole test program.
  bool send(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      const ssize_t n = ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // Looks without waiting and takes no bytes. It is true when the server has closed the connection
  // as well as when an answer has come, so a caller must read to tell the two apart.
  bool readable() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Everything until the server closes, or `answers` whole answers have come (0: any bytes), or
  // 10 s pass.
  std::string read(int answers = 1) {
    std::string in;
    char buf[8192];
    // Each quiet turn waits 50 ms in poll, and 200 of them make the 10 s. A turn that brings bytes
    // ends sooner but is counted too, so the wait can be shorter than 10 s and not noticeably
    // longer.
    for (int waited = 0; waited < 200; ++waited) {
      if (answers == 0 ? !in.empty() : complete(in) >= answers) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero is an orderly close and a negative value an error such as a reset. Both end the read
      // with what has come so far, so a connection closed without an answer gives an empty string.
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    return in;
  }

 private:
  // Counts the whole answers at the front of the bytes by walking from head to head. For "HTTP/1.1
  // 200 OK", "Content-Length: 1" and the body "7", the head's end is found at 34, so the answer is
  // whole at 34 + 4 + 1 = 39 bytes and not at 38.
  static int complete(const std::string& in) {
    int n = 0;
    size_t pos = 0;
    for (;;) {
      const size_t end = in.find("\r\n\r\n", pos);
      if (end == std::string::npos) return n;
      size_t length = 0;
      const size_t cl = in.find("Content-Length: ", pos);
      // The length must stand before this head's end, or an answer without one would borrow the
      // length of the answer behind it. The 16 skips "Content-Length: ", and stoul stops at the
      // first character that is no digit, so the rest of the buffer does no harm.
      if (cl != std::string::npos && cl < end) length = std::stoul(in.substr(cl + 16));
      if (in.size() < end + 4 + length) return n;
      // An interim 100 Continue is stepped over but not counted, so read(1) after an Expect header
      // goes on until the final answer. That is also why read(0) exists: it is the way to stop at
      // the interim one.
      if (in.compare(pos, 12, "HTTP/1.1 100") != 0) ++n;
      pos = end + 4 + length;
    }
  }
  int fd_ = -1;
  bool ok_ = false;
};

// "HTTP/1.1 " is 9 characters, so the status digits start at index 9. An answer too short to hold
// them, the empty one of a closed connection included, gives -1, which equals no status a test
// expects.
int statusOf(const std::string& answer) { return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : -1; }

// An event as the game writes it, its name and session as long as the server takes (64 bytes),
// so that a batch of at most 1000 events can pass 64 KiB.
std::string event(int i) {
  std::string name = "mission_complete_pack_" + std::to_string(i % 5);
  // The name has 23 characters before this and is filled up to 64. With the session filled
  // likewise, each event is 172 bytes with its line end: 381 of them fit in 65536 bytes, while
  // 1000 would take 172000.
  name.resize(64, 'x');
  std::string session = "session-" + std::to_string(i);
  // The filling is zeros, so different numbers can give one session: 1 and 10 both become
  // "session-1" followed by zeros. The tests count lines and do not rely on sessions being
  // distinct.
  session.resize(64, '0');
  return R"({"event":")" + name + R"(","session":")" + session + R"(","time":1766448000})" + "\n";
}

// Real analytics events, at least `bytes` of them.
std::string batchOf(size_t bytes) {
  std::string b;
  // Only whole events are added, so the result passes the asked size by less than one event: 40000
  // gives 233 events and 40076 bytes, 159000 gives 925 events and 159100 bytes.
  for (int i = 0; b.size() < bytes; ++i) b += event(i);
  return b;
}

}  // namespace

// ---- the head and the answer, as bytes --------------------------------------------------------

TEST(HttpWire, ReadsAHeadUnderItsCapsAndNamesWhatIsWrong) {
  using Kind = server::HeadResult::Kind;
  const server::HeadLimits limits;  // 16 KiB, 64 headers, 2048 bytes of address
  std::string manyHeaders = "GET / HTTP/1.1\r\n";
  // 65 headers are one more than the cap, yet come to less than 1 KiB, so it is the count that
  // refuses them and not the size of the head.
  for (int i = 0; i < 65; ++i) manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
  struct Case {
    std::string bytes;
    Kind kind;
    int status;
  };
  // Status is 0 unless the head is refused. The oversized cases come both with and without their
  // line end, because a cap must act on bytes still arriving. The case with a NUL inside is built
  // with an explicit length, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"GET /a?b=1 HTTP/1.1\r\nHost: x\r\n", Kind::NeedMore, 0},
      {"GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Done, 0},
      {"\r\nGET /a HTTP/1.0\n\n", Kind::Done, 0},  // bare line feeds, a stray empty line first
      {manyHeaders + "\r\n", Kind::Refused, 431},
      {manyHeaders, Kind::Refused, 431},  // refused before the head ends: a flood is never held
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(17000, 'v'), Kind::Refused, 431},
      {"GET /" + std::string(2100, 'p') + " HTTP/1.1\r\n\r\n", Kind::Refused, 414},
      {"GET /" + std::string(2100, 'p'), Kind::Refused, 414},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Kind::Refused, 411},
      {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", Kind::Refused, 400},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", Kind::Refused, 400},
      {"GET / HTTP/2.0\r\n\r\n", Kind::Refused, 505},
      {"GET /\r\n\r\n", Kind::Refused, 400},
      {"GET http://elsewhere/ HTTP/1.1\r\n\r\n", Kind::Refused, 400},
      {"GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", Kind::Refused, 400},
      {"GET / HTTP/1.1\r\nX y: a\r\n\r\n", Kind::Refused, 400},
      {std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 27), Kind::Refused, 400},
      {"GET /a?b?c HTTP/1.1\r\n\r\n", Kind::Refused, 400},
      {std::string(20000, '\n'), Kind::Refused, 400},  // never held, however long
  };
  for (const Case& c : cases) {
    // A fresh request for each case, so that nothing parsed from one head can satisfy the checks
    // of the next.
    httplib::Request req;
    const server::HeadResult r = server::readHead(c.bytes, limits, req);
    EXPECT_EQ(r.kind, c.kind) << c.bytes.substr(0, 60) << " -> " << r.reason;
    EXPECT_EQ(r.status, c.status) << c.bytes.substr(0, 60);
  }

  httplib::Request req;
  const std::string head =
      "POST /games-score-fb/score_post.php?x=%41+b HTTP/1.0\r\nContent-Length: 7\r\nConnection: keep-alive\r\n"
      "Expect: 100-continue\r\n\r\nemail=abody";
  const server::HeadResult r = server::readHead(head, limits, req);
  ASSERT_EQ(r.kind, Kind::Done);
  // headBytes counts the empty line too, so it is the offset at which the body begins in the same
  // buffer.
  EXPECT_EQ(r.headBytes, head.find("email"));
  // The declared length is reported as it stands: 11 bytes follow this head, and readHead neither
  // counts them nor takes them.
  EXPECT_EQ(r.contentLength, 7u);
  // HTTP/1.0 closes by default, so a true value here can only come from the Connection header.
  EXPECT_TRUE(r.keepAlive);
  EXPECT_TRUE(r.expectContinue);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/games-score-fb/score_post.php");
  // The query is decoded as a form is: %41 becomes A and the plus sign a space.
  EXPECT_EQ(req.get_param_value("x"), "A b");
  EXPECT_EQ(req.get_header_value("content-length"), "7");  // header names in any case
}

TEST(HttpWire, MangledHeadsAreReadOrRefusedNeverMisread) {
  // Bytes of a real head flipped, cut and repeated at random (a fixed seed): every outcome is
  // one of the three, a refusal carries a known status, and what is read stays inside the bytes.
  const std::string good =
      "POST /analytics/batch.php?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Type: application/x-ndjson\r\n"
      "Content-Length: 12\r\nX-Analytics-Key: k\r\nConnection: keep-alive\r\n\r\n{\"time\": 1}\n";
  std::mt19937 rng(20251223);
  // The good head has about 160 bytes, 5 headers and an address of 24 characters, so under these
  // small caps a few inserted pieces are enough to reach the refusals for size as well as those
  // for syntax.
  const server::HeadLimits limits{256, 8, 64};
  for (int round = 0; round < 20000; ++round) {
    std::string b = good;
    // One to six changes are applied on top of each other, each to the result of the one before.
    for (int k = std::uniform_int_distribution<int>(1, 6)(rng); k > 0; --k) {
      // The upper bound is size() - 1, which would wrap round on an empty string. The refill at
      // the end of this loop keeps that from happening.
      const size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
      switch (rng() % 4) {
        case 0: b[at] = static_cast<char>(rng()); break;
        // erase and substr both cut their count at the end of the string, so a position near the
        // end needs no check of its own.
        case 1: b.erase(at, rng() % 8); break;
        case 2: b.insert(at, b.substr(at, rng() % 40)); break;
        // The literal holds exactly 8 characters, the NUL among them, so the index from 0 to 7
        // stays inside it. They are the bytes that separate the parts of a head, which makes a
        // near miss likelier than random bytes would.
        default: b.insert(at, 1, "\r\n: ?%\0 "[rng() % 8]); break;
      }
      if (b.empty()) b = "x";
    }
    httplib::Request req;
    const server::HeadResult r = server::readHead(b, limits, req);
    if (r.kind == server::HeadResult::Kind::Refused) {
      EXPECT_TRUE(r.status == 400 || r.status == 411 || r.status == 414 || r.status == 417 || r.status == 431 ||
                  r.status == 505)
          << r.status;
      EXPECT_FALSE(r.reason.empty());
    } else if (r.kind == server::HeadResult::Kind::Done) {
      EXPECT_LE(r.headBytes, b.size());
      EXPECT_LE(r.headBytes, limits.maxHeadBytes + 16);
      EXPECT_LE(req.target.size(), limits.maxTarget);
      // On an empty target, index 0 reads the terminating NUL, so an address left empty in a
      // finished head fails here too.
      EXPECT_EQ(req.target[0], '/');
    }
  }
}

TEST(HttpWire, LogTextEscapesEverythingThatCouldForgeALineOrDriveATerminal) {
  EXPECT_EQ(server::escapeForLog("/ads/getAdv.php"), "/ads/getAdv.php");
  EXPECT_EQ(server::escapeForLog("/a%0Ab"), "/a%0Ab");  // the raw path: never decoded
  // Space, quote and backslash are escaped along with the control bytes: a log line separates its
  // fields by spaces, so a raw one would shift them. The bytes C2 9B are the UTF-8 form of a
  // control character that some terminals take as the start of an escape sequence.
  EXPECT_EQ(server::escapeForLog("/a\nb\r\x1b[31m\x7f\\\" \xc2\x9b"),
            "/a\\x0Ab\\x0D\\x1B[31m\\x7F\\x5C\\x22\\x20\\xC2\\x9B");
}

// A store's error text ends in a line end and may quote a client's bytes: one line all the same.
TEST(HttpWire, ANoteStaysOneLineWhateverItsTextHolds) {
  // Line ends at the very end are dropped, however many, while one inside becomes \x0A. Unlike a
  // path in the log, a note keeps its spaces and its UTF-8 letters, so that a message stays
  // readable.
  const struct {
    std::string text, line;
  } cases[] = {
      {"score store: PostgreSQL: no connection to the server\n", "score store: PostgreSQL: no connection to the server"},
      {"score store: ERROR:  bad\nDETAIL: (email)=(a\r\x1b[2J)\n\n", "score store: ERROR:  bad\\x0ADETAIL: (email)=(a\\x0D\\x1B[2J)"},
      {"analytics: cannot write /srv/v\xc3\xa9lmora/a.ndjson: No space left on device",
       "analytics: cannot write /srv/v\xc3\xa9lmora/a.ndjson: No space left on device"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server::noteLogLine(server::LogFormat::Text, c.text), c.line);
    const std::string json = server::noteLogLine(server::LogFormat::Json, c.text);
    EXPECT_EQ(json.find('\n'), std::string::npos) << json;
    // The parsed message equals the text form, so the escaping is done before the JSON is written:
    // a reader who decodes the JSON still gets no raw line end or terminal code.
    EXPECT_EQ(nlohmann::json::parse(json)["message"], c.line);
  }
}

TEST(RateLimit, ABurstThenTheRateAndEachIPv6BlockCountedAsOne) {
  // The first number is the rate and the second the burst. The time is passed in as seconds, so
  // the test moves the clock itself and does not sleep.
  server::RateLimiter limit({2, 3});  // 3 at once, then 2 a second
  int retry = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.take("10.0.0.1", 100.0, retry)) << i;
  EXPECT_FALSE(limit.take("10.0.0.1", 100.0, retry));
  // At 2 a second the next token is half a second away, and the wait is given in whole seconds as
  // 1.
  EXPECT_EQ(retry, 1);
  EXPECT_TRUE(limit.take("10.0.0.2", 100.0, retry));  // another address has its own bucket
  EXPECT_TRUE(limit.take("10.0.0.1", 100.5, retry));  // half a second: one token back
  // Half a second at 2 a second gave back exactly one token and the line above took it, so a
  // second take at the same moment must fail.
  EXPECT_FALSE(limit.take("10.0.0.1", 100.5, retry));
  // The first four groups, 64 bits, make the key. One client commonly holds a whole such block,
  // and counting single addresses would give it a new bucket for each one it uses.
  EXPECT_EQ(server::rateKey("2001:db8:1:2:aaaa::1"), server::rateKey("2001:db8:1:2:ffff::9"));
  EXPECT_NE(server::rateKey("2001:db8:1:2::1"), server::rateKey("2001:db8:1:3::1"));
  // A rate and burst of zero turn the limiter off; they do not mean that nothing is allowed.
  server::RateLimiter off({0, 0});
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(off.take("10.0.0.1", 100.0, retry));
}

// ---- settings --------------------------------------------------------------------------------

TEST(ServerSettings, TheFileGivesTheFlagsKeysAndTheCommandLineWins) {
  const auto dir = testing_support::tempPath("settings");
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "server.conf").string();
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before readSettings opens the file. The same holds for the other files written this way below.
  std::ofstream(file) << "# a comment\n\ndata = /srv/velmora   # after a value too\nport = 20299\n"
                         "post-rate = 2.5\nlog-format = json\npublic-url = https://scores.example.org/\n"
                         "board = verified\nverify-workers = 3\n";
  server::Settings s;
  std::string error;
  // --port stands before --config here, so the command line must win by its kind and not by coming
  // last: 20250 stays although the file read after it says 20299.
  ASSERT_TRUE(server::readSettings({"--port", "20250", "--config", file}, s, error)) << error;
  EXPECT_EQ(s.data, "/srv/velmora");
  EXPECT_EQ(s.port, 20250);
  EXPECT_EQ(s.postRate, 2.5);
  EXPECT_EQ(s.logFormat, "json");
  // The slash at the end of the configured address is dropped, because paths that begin with a
  // slash are joined to it.
  EXPECT_EQ(s.publicUrl, "https://scores.example.org");
  EXPECT_EQ(s.board, "verified");
  EXPECT_EQ(s.verifyWorkers, 3);

  struct Bad {
    std::string text;
    std::vector<std::string> args;
    std::string message;
  };
  const Bad bad[] = {
      {"data = x\nprot = 1\n", {}, file + ":2: unknown key \"prot\""},
      {"data = x\nport = 70000\n", {}, file + ":2: port: must be a whole number from 0 to 65535"},
      {"data = x\n\nlog-format = xml\n", {}, file + ":3: log-format: must be text or json"},
      {"data = x\nboard = best\n", {}, file + ":2: board: must be all or verified"},
      {"data x\n", {}, file + ":1: expected key = value"},
      {"data = x\n", {"--workers", "-1"}, "--workers: must be a whole number from 0 to 1024"},
      {"data = x\n", {"--colour", "red"}, "unknown option --colour"},
      {"port = 1\n", {}, "--data DIR is required"},
  };
  for (const Bad& b : bad) {
    // Opening the stream empties the file, so each case stands alone and leaves nothing of the one
    // before.
    std::ofstream(file) << b.text;
    server::Settings t;
    std::vector<std::string> args = b.args;
    args.insert(args.end(), {"--config", file});
    EXPECT_FALSE(server::readSettings(args, t, error)) << b.text;
    EXPECT_EQ(error, b.message);
  }
  EXPECT_FALSE(server::readSettings({"--config", (dir / "none.conf").string()}, s, error));
  EXPECT_EQ(error, (dir / "none.conf").string() + ": cannot be read");
  // A folder named by mistake must not start the server on its defaults.
  EXPECT_FALSE(server::readSettings({"--config", dir.string()}, s, error));
  EXPECT_EQ(error, dir.string() + ": cannot be read (not a file)");
  // The first three bytes are a UTF-8 byte order mark, which some editors write. Unless it is
  // skipped it becomes part of the first key, and "port" would be refused as unknown.
  std::ofstream(file) << "\xEF\xBB\xBFport = 20298\ndata = x\n";
  server::Settings bom;
  EXPECT_TRUE(server::readSettings({"--config", file}, bom, error)) << error;
  EXPECT_EQ(bom.port, 20298);
  std::filesystem::remove_all(dir);
}

// ---- the door over loopback ------------------------------------------------------------------

TEST(ServerDoor, ConnectionsThatNeverFinishARequestDoNotHoldUpOthers) {
  // Longer deadlines than the test's patience: the reads below must not wait for any of them.
  TestServer server("door", "sqlite", {}, [](server::ServerOptions& o) {
    // Two workers against 150 open connections: if a waiting connection occupied a worker, the
    // first two would already stop the server.
    o.front.workers = 2;
    o.front.requestTimeoutMs = 120000;
    o.front.idleTimeoutMs = 120000;
  });
  std::vector<std::unique_ptr<Raw>> holders;
  // Fifty connections of each kind: silent ones, ones that stop inside the head, and ones that
  // send a whole head but a single byte of the 60000 they announce. The server waits in a
  // different state for each.
  for (int i = 0; i < 150; ++i) {
    holders.push_back(std::make_unique<Raw>(server.port()));
    ASSERT_TRUE(holders.back()->ok());
    if (i % 3 == 1) holders.back()->send("GET /ads/version.php?current=1 HTTP/1.1\r\nHost: x\r\nX-Slow: 1\r\n");
    if (i % 3 == 2)
      holders.back()->send("POST /analytics/batch.php HTTP/1.1\r\nContent-Type: application/x-ndjson\r\n"
                           "Content-Length: 60000\r\n\r\n{");
  }
  auto client = server.client();
  // Five seconds is far below the 120 s deadlines, so an answer in time shows that the request did
  // not wait for a holder to be cut.
  client->set_read_timeout(5);
  for (int i = 0; i < 20; ++i) {
    auto r = client->Get("/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=10&device_imei=123456");
    ASSERT_TRUE(r) << "read " << i << " got no answer with 150 unfinished requests open";
    EXPECT_EQ(r->status, 200);
  }
}

TEST(ServerDoor, AFullConnectionTableMakesRoomForANewClient) {
  TestServer server("room", "sqlite", {}, [](server::ServerOptions& o) {
    // 60 holders for 20 places mean that at least 40 must be cut, which is the number the metric
    // is checked against at the end. The long deadlines leave lack of room as the reason.
    o.front.maxConnections = 20;
    o.front.requestTimeoutMs = 120000;
    o.front.idleTimeoutMs = 120000;
  });
  std::vector<std::unique_ptr<Raw>> holders;
  for (int i = 0; i < 60; ++i) {
    holders.push_back(std::make_unique<Raw>(server.port()));
    holders.back()->send("GET /ads/version.php?current=1 HTTP/1.1\r\n");
  }
  auto client = server.client();
  client->set_read_timeout(5);
  for (int i = 0; i < 5; ++i) {
    auto r = client->Get("/ads/getAdv.php?e_id=8");
    ASSERT_TRUE(r) << "no answer with the table full of unfinished requests";
    EXPECT_EQ(r->body, "7");
  }
  const std::string metrics = client->Get("/metrics")->body;
  // The label ends with the space before the value, so the number starts right after it and atoi
  // stops at the line end.
  const std::string room = "velmora_http_cut_total{reason=\"room\"} ";
  const size_t at = metrics.find(room);
  ASSERT_NE(at, std::string::npos) << metrics;
  EXPECT_GE(std::atoi(metrics.c_str() + at + room.size()), 40) << metrics.substr(at, 60);
}

TEST(ServerDoor, AWholeRequestHasADeadlineHoweverOftenItsClientSendsALine) {
  TestServer server("deadline", "sqlite", {}, [](server::ServerOptions& o) {
    // A line every 250 ms keeps the connection from being idle for 1000 ms, so only a deadline
    // counted from the request's start can cut it.
    o.front.requestTimeoutMs = 1000;
    o.front.idleTimeoutMs = 1000;
  });
  Raw trickler(server.port());
  trickler.send("GET /ads/version.php?current=1 HTTP/1.1\r\n");
  bool cutWhileSending = false;
  for (int i = 0; i < 40 && !cutWhileSending; ++i) {  // a line every 250 ms, for up to 10 s
    trickler.send("X-Slow: " + std::to_string(i) + "\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // The loop stops sending as soon as something can be read. Writing on to a closed connection
    // can bring a reset, and a reset may throw away the 408 before it is read.
    cutWhileSending = trickler.readable();
  }
  EXPECT_TRUE(cutWhileSending) << "a client sending a line every 250 ms kept its request open for 10 s";
  const std::string answer = trickler.read();
  EXPECT_EQ(statusOf(answer), 408) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);

  Raw idle(server.port());
  EXPECT_EQ(idle.read(1), "");  // closed without a word once idle too long
  // The client asked for version.php?current=1, and the logged path has no query. An unfinished
  // request is logged like any other, under its 408.
  EXPECT_NE(server.logWith(" 408 ").find(" GET /ads/version.php 408 "), std::string::npos);
}

TEST(ServerDoor, HeadsAndBodiesOverTheirCapsAreRefusedAndTheCapIs64KiBForFormsAndBatches) {
  TestServer server("caps", "sqlite");
  {
    Raw c(server.port());
    std::string head = "GET /ads/version.php?current=1 HTTP/1.1\r\nHost: x\r\n";
    // 2000 lines of 12 bytes make 24000 bytes, past the header count long before the end. The next
    // block sends a single long header instead, so that size is tested without count.
    for (int i = 0; i < 2000; ++i) head += "X-Flood: v\r\n";
    c.send(head + "\r\n");
    EXPECT_EQ(statusOf(c.read()), 431);
  }
  {
    Raw c(server.port());
    c.send("GET /ads/version.php?current=1 HTTP/1.1\r\nX-Big: " + std::string(20000, 'v') + "\r\n\r\n");
    EXPECT_EQ(statusOf(c.read()), 431);
  }
  auto client = server.client();
  // A form well past 8 KiB and under 64 KiB is read whole.
  const std::string form = "email=big%40example.com&score=5&imei=d&platform=4&pad=" + std::string(30000, 'p');
  auto r = client->Post("/games-score-fb/score_post.php", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(server.store().bestOf("big@example.com"), 5);

  // A real batch of events: 40 KB is kept, 159 KB (under 1000 events) is refused and nothing of
  // it stored.
  const std::string fits = batchOf(40000), tooBig = batchOf(159000);
  // The batch must stay under 1000 events, or the refusal could be for their number and would
  // prove nothing about the cap on bytes.
  ASSERT_LT(std::count(tooBig.begin(), tooBig.end(), '\n'), 1000);
  r = client->Post("/analytics/batch.php", {{"X-Analytics-Key", kKey}}, tooBig, "application/x-ndjson");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(r->body.find("larger than 65536 bytes"), std::string::npos) << r->body;
  // The oversized batch is sent first on purpose: the file does not exist yet, so its absence
  // shows that no part of the batch was written. After the batch that fits, this check could not
  // be made.
  EXPECT_FALSE(std::filesystem::exists(server.dir() / "analytics.ndjson"));
  r = client->Post("/analytics/batch.php", {{"X-Analytics-Key", kKey}}, fits, "application/x-ndjson");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  const std::string stored = testing_support::readFile(server.dir() / "analytics.ndjson");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), std::count(fits.begin(), fits.end(), '\n'));

  // A GET carries no body.
  Raw g(server.port());
  g.send("GET /ads/version.php?current=1 HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789");
  EXPECT_EQ(statusOf(g.read()), 413);
}

TEST(ServerDoor, KeptAliveConnectionsTakeRequestsInTurnAndExpectContinueIsAnswered) {
  TestServer server("keepalive", "sqlite");
  Raw c(server.port());
  const std::string get = "GET /ads/getAdv.php?e_id=8 HTTP/1.1\r\nHost: x\r\n\r\n";
  // All three requests leave in one write, so the server finds the second and third behind the
  // first and has to keep those bytes and answer in order.
  c.send(get + get + "GET /ads/getAdv.php?e_id=9 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string three = c.read(3);
  EXPECT_EQ(std::count(three.begin(), three.end(), 'H') >= 3, true);
  EXPECT_TRUE(three.ends_with("Connection: close\r\n\r\n8")) << three;
  // The body "7" runs straight into the next status line, so no byte stands between two answers on
  // a kept connection. The request for e_id 9 gives "8", which tells the last answer from the
  // first two.
  EXPECT_NE(three.find("Connection: keep-alive\r\n\r\n7HTTP/1.1 200 OK"), std::string::npos) << three;

  Raw e(server.port());
  const std::string body = "email=e%40example.com&score=9&imei=d&platform=4";
  e.send("POST /games-score-fb/score_post.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n");
  // The body is held back until the interim answer is seen, as a client using Expect does. A
  // server that waited for the body first would leave this read empty after its 10 s.
  const std::string cont = e.read(0);
  EXPECT_TRUE(cont.starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << cont;
  e.send(body);
  EXPECT_TRUE(e.read().ends_with("OK"));
  EXPECT_EQ(server.store().bestOf("e@example.com"), 9);
}

// A post is answered once its batch is stored, by whichever thread stored it, while the one
// worker goes on reading the others: clients that hang up meanwhile still have their posts
// stored, and their connections (closed only once their answers come back) harm no one else.
TEST(ServerDoor, PostsAreAnsweredFromTheirBatchAndHangUpsMeanwhileHarmNoOne) {
  // With a single worker, a post that held it until its batch was stored would hold up all the
  // other connections as well.
  TestServer server("later", "sqlite", {}, [](server::ServerOptions& o) { o.front.workers = 1; });
  constexpr int kClients = 12;
  std::vector<std::unique_ptr<Raw>> posts;
  for (int i = 0; i < kClients; ++i) {
    // Each client has its own address and score, so the store can show afterwards exactly which
    // posts were kept.
    const std::string body = "email=l" + std::to_string(i) + "%40example.com&score=" + std::to_string(100 + i) +
                             "&imei=d&platform=4";
    posts.push_back(std::make_unique<Raw>(server.port()));
    ASSERT_TRUE(posts.back()->send("POST /games-score-fb/score_post.php HTTP/1.1\r\nContent-Type: "
                                   "application/x-www-form-urlencoded\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body));
  }
  for (int i = 1; i < kClients; i += 2) posts[static_cast<size_t>(i)].reset();  // gone before the answer
  for (int i = 0; i < kClients; i += 2) EXPECT_TRUE(posts[static_cast<size_t>(i)]->read().ends_with("OK")) << i;
  for (int round = 0; round < 3; ++round) {  // new connections, on descriptors the closed ones may have had
    std::vector<std::unique_ptr<Raw>> gets;
    for (int i = 0; i < kClients; ++i) {
      gets.push_back(std::make_unique<Raw>(server.port()));
      // Neighbouring connections ask for different ids and expect different bodies, 7 and 8, so an
      // answer delivered to the wrong connection is noticed and not mistaken for a right one.
      gets.back()->send("GET /ads/getAdv.php?e_id=" + std::to_string(8 + i % 2) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    for (int i = 0; i < kClients; ++i) {
      const std::string a = gets[static_cast<size_t>(i)]->read();
      EXPECT_EQ(statusOf(a), 200) << a;
      EXPECT_TRUE(a.ends_with(i % 2 ? "8" : "7")) << i << ": " << a;
    }
  }
  // All twelve are checked, the six that hung up included: once a post was read whole, it is
  // stored whether or not anyone waits for the answer.
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(server.store().bestOf("l" + std::to_string(i) + "@example.com"), 100 + i) << i;
}

TEST(ServerDoor, TheLogHoldsTheRawPathEscapedSoNoLineCanBeForged) {
  TestServer server("logpath", "sqlite");
  const std::string forged = "/ads/getAdv.php%0A2025-12-23T00:00:00Z%201.2.3.4%20POST%20/games-score-fb/score_post.php";
  // The last literal is split because a hex escape takes every hex digit that follows: written in
  // one piece, \x9b would swallow the 31 after it.
  for (const std::string& path : {forged, std::string("/x%1B%5B2J"), std::string("/\xc2\x9b" "31m")}) {
    Raw c(server.port());
    c.send("GET " + path + " HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(c.read()), 404) << path;
  }
  const std::string log = server.logWith("/\\xC2\\x9B31m");
  EXPECT_NE(log.find(" GET " + forged + " 404 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /x%1B%5B2J 404 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /\\xC2\\x9B31m 404 "), std::string::npos) << log;
  // A forged entry would have to begin a line with its own date. The %0A must stay as three
  // characters, so that date can only stand in the middle of the real line.
  EXPECT_EQ(log.find("\n2025-12-23"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;  // the fixture's first probe, then ours
}

TEST(ServerDoor, JsonLogLinesAreOneObjectEach) {
  TestServer server("jsonlog", "sqlite", {}, [](server::ServerOptions& o) { o.logFormat = server::LogFormat::Json; });
  auto c = server.client();
  c->Get("/ads/getAdv.php?e_id=8&secretish=1");
  const std::string log = server.logWith("getAdv");
  // Finds the start of the line that holds the match. If it is the first line, rfind gives npos,
  // and adding 1 wraps to 0, the start of the log.
  const size_t at = log.rfind('\n', log.find("getAdv")) + 1;
  // With exceptions off, a line that is not JSON gives a discarded value, so the next check fails
  // and prints the log where a throw would hide it.
  const auto j = nlohmann::json::parse(log.substr(at, log.find('\n', at) - at), nullptr, false);
  ASSERT_TRUE(j.is_object()) << log;
  EXPECT_EQ(j["peer"], "127.0.0.1");
  EXPECT_EQ(j["method"], "GET");
  EXPECT_EQ(j["path"], "/ads/getAdv.php");
  EXPECT_EQ(j["status"], 200);
  // This counts the body alone, which is the single character 7.
  EXPECT_EQ(j["bytes"], 1);
  EXPECT_TRUE(j["ms"].is_number());
  EXPECT_EQ(log.find("secretish"), std::string::npos);
}

TEST(ServerDoor, PostsAndBatchesAreLimitedPerClientAddressWithRetryAfter) {
  TestServer server("ratelimit", "sqlite", {}, [](server::ServerOptions& o) {
    // At 0.001 a second one token takes 1000 s to return, so the burst is all a client gets while
    // the test runs, however slow the machine.
    o.postRate = {0.001, 3};  // three, then practically none
    o.analyticsRate = {0.001, 1};
    // The test's own connections come from this address, so the server believes their
    // X-Forwarded-For header. Without the header the client counts as 127.0.0.1.
    o.trustedProxy = "127.0.0.1";
  });
  auto c = server.client();
  auto post = [&](const std::string& email, const std::string& forwardedFor) {
    httplib::Headers h;
    if (!forwardedFor.empty()) h.emplace("X-Forwarded-For", forwardedFor);
    return c->Post("/games-score-fb/score_post.php", h, "email=" + email + "%40example.com&score=1&imei=d&platform=4",
                   "application/x-www-form-urlencoded");
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("a" + std::to_string(i), "")->status, 200);
  auto refused = post("a9", "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_GE(std::stoi(refused->get_header_value("Retry-After")), 1);
  // -1 means that no score is stored for the address, so the refused post left nothing behind.
  EXPECT_EQ(server.store().bestOf("a9@example.com"), -1);
  // Behind the trusted proxy, the client is the last address the proxy appended.
  EXPECT_EQ(post("b", "6.6.6.6, 203.0.113.7")->status, 200);
  EXPECT_EQ(post("b", "203.0.113.7")->status, 200);
  EXPECT_EQ(post("b", "203.0.113.7")->status, 200);
  // A line the client wrote itself comes before the proxy's own: it changes nothing.
  auto postLines = [&](const std::vector<std::string>& lines) {
    httplib::Headers h;
    for (const std::string& l : lines) h.emplace("X-Forwarded-For", l);
    return c->Post("/games-score-fb/score_post.php", h, "email=c%40example.com&score=1&imei=d&platform=4",
                   "application/x-www-form-urlencoded");
  };
  EXPECT_EQ(postLines({"198.51.100.10", "203.0.113.7"})->status, 429);
  EXPECT_EQ(postLines({"203.0.113.7", "198.51.100.9"})->status, 200);
  // Reads are never limited; batches have their own bucket.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c->Get("/ads/getAdv.php?e_id=8")->status, 200);
  const std::string batch = event(1);
  EXPECT_EQ(c->Post("/analytics/batch.php", {{"X-Analytics-Key", kKey}}, batch, "application/x-ndjson")->status, 200);
  EXPECT_EQ(c->Post("/analytics/batch.php", {{"X-Analytics-Key", kKey}}, batch, "application/x-ndjson")->status, 429);

  const std::string metrics = c->Get("/metrics")->body;
  EXPECT_NE(metrics.find("velmora_refused_total{path=\"/games-score-fb/score_post.php\",reason=\"rate_limit\"} 2"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("velmora_refused_total{path=\"/analytics/batch.php\",reason=\"rate_limit\"} 1"),
            std::string::npos);
  // The log names the forwarded client and not the proxy's address, so it agrees with the address
  // the limit was counted on.
  EXPECT_NE(server.logWith("203.0.113.7").find(" 203.0.113.7 POST /games-score-fb/score_post.php 200 "),
            std::string::npos);
}

TEST(ServerDoor, ThePromotionPictureNeverFollowsTheHostHeader) {
  for (const std::string publicUrl : {"", "https://scores.example.org"}) {
    TestServer server("promohost", "sqlite", {}, [&](server::ServerOptions& o) { o.publicUrl = publicUrl; });
    auto c = server.client();
    auto r = c->Get("/zunpromo/getpromo/getPromotion.php??w=320", {{"Host", "evil.example:666"}});
    ASSERT_TRUE(r);
    // Without a configured address, the picture's link uses the address the server listens on;
    // what the request calls the host plays no part in either case.
    const std::string base = publicUrl.empty() ? server.url() : publicUrl;
    EXPECT_NE(r->body.find("~" + base + "/zunpromo/images/velmora_nights.png~"), std::string::npos) << r->body;
    EXPECT_EQ(r->body.find("evil"), std::string::npos);
  }
}

// ---- the operator's pages ----------------------------------------------------------------------

namespace {
// A store that has stopped answering.
class DeadStore : public server::ScoreStore {
 public:
  // add, top and commit throw the error type that the server answers with 503 and counts as a
  // store error. commit is included because a post reaches the store through its batch.
  void add(const server::ScorePost&) override { throw server::StoreError("connection refused"); }
  std::vector<server::BestScore> top(int64_t, int64_t, const std::string&) override {
    throw server::StoreError("connection refused");
  }
  int64_t postCount() override { return 0; }
  int64_t bestOf(const std::string&) override { return -1; }
  std::string describe() const override { return "nowhere"; }

 protected:
  void commit(std::span<const server::ScorePost* const>) override { throw server::StoreError("connection refused"); }
};
}  // namespace

// A sum that has grown for days is still written to the microsecond, or its rate would jump.
TEST(ServerOperator, MetricsWriteALatencySumInFullWhateverItsSize) {
  server::Metrics m({"/a"});
  // 3 x 1234567.25 + 0.5 = 3703702.25, and each step is exact in binary, so the text can be
  // compared digit by digit. Stream output at its default six digits would write 3.7037e+06.
  for (int i = 0; i < 3; ++i) m.answered(0, 200, 1234567.25);
  m.answered(0, 200, 0.5);
  const std::string text = m.text(server::FrontCounters{});
  EXPECT_NE(text.find("velmora_http_request_duration_seconds_sum{path=\"/a\"} 3703702.250000\n"), std::string::npos)
      << text;
  // Paths outside the given list share the label "other", which is written even while it has
  // counted nothing.
  EXPECT_NE(text.find("velmora_http_request_duration_seconds_sum{path=\"other\"} 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("velmora_http_request_duration_seconds_count{path=\"/a\"} 4\n"), std::string::npos);
}

TEST(ServerOperator, HealthzSaysWhetherTheStoreAnswersAndMetricsCountWhatHappened) {
  TestServer live("healthz", "sqlite");
  auto c = live.client();
  EXPECT_EQ(c->Get("/healthz")->status, 200);
  EXPECT_EQ(c->Get("/healthz?x=1")->status, 400);
  EXPECT_EQ(c->Get("/metrics?who=me")->status, 400);
  // This email is no address, so the post is answered 400. Its text, the device id and the unknown
  // path are there to be looked for in the metrics further down.
  c->Post("/games-score-fb/score_post.php", "email=zzq&score=1&imei=d&platform=4", "application/x-www-form-urlencoded");
  c->Get("/games-score-fb/tarvelo_get_lb.php?start_limit=0&end_limit=10&device_imei=secret-device");
  c->Get("/nowhere?q=private");
  // A connection whose answer another thread wrote is closed by the door's loop a moment later,
  // so the gauge is read until it settles (a connection that is never closed still fails).
  auto m = c->Get("/metrics");
  // Waits up to 2 s more, 200 turns of 10 ms. The one connection left is the one asking, and the
  // line end in the pattern keeps 10 or 12 from passing as 1.
  for (int i = 0; i < 200 && m && m->body.find("velmora_http_open_connections 1\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m = c->Get("/metrics");
  }
  ASSERT_TRUE(m);
  EXPECT_EQ(m->status, 200);
  EXPECT_TRUE(m->get_header_value("Content-Type").starts_with("text/plain; version=0.0.4"));
  for (const char* line :
       {"velmora_http_requests_total{path=\"/healthz\",status=\"200\"} 1",
        "velmora_http_requests_total{path=\"/games-score-fb/score_post.php\",status=\"400\"} 1",
        "velmora_http_requests_total{path=\"other\",status=\"404\"} 2",  // with the fixture's probe of /
        "velmora_refused_total{path=\"/games-score-fb/score_post.php\",reason=\"bad_request\"} 1",
        "velmora_http_request_duration_seconds_bucket{path=\"/games-score-fb/tarvelo_get_lb.php\",le=\"+Inf\"} 1",
        "velmora_http_request_duration_seconds_count{path=\"/games-score-fb/tarvelo_get_lb.php\"} 1",
        "velmora_store_errors_total 0", "velmora_http_open_connections 1", "# TYPE velmora_http_open_connections gauge"})
    EXPECT_NE(m->body.find(line), std::string::npos) << line << "\n" << m->body;
  // Labels may hold only known paths, statuses and reasons. A client's values in them would
  // publish personal data and add a new series for each value.
  for (const char* personal : {"secret-device", "private", "nowhere", "zzq", "127.0.0.1"})
    EXPECT_EQ(m->body.find(personal), std::string::npos) << personal;

  server::SiteData data;
  std::string error;
  ASSERT_TRUE(server::SiteData::load(live.dir().string(), data, error)) << error;
  server::ScoreServer dead(std::move(data), std::make_unique<DeadStore>(), {});
  // Port 0 lets the system choose a free one. Binding comes before the thread starts, so the port
  // is known and a client can connect even before run() takes its first connection.
  const int port = dead.bind("127.0.0.1", 0);
  std::thread serving([&] { dead.run(); });
  httplib::Client d("127.0.0.1", port);
  auto h = d.Get("/healthz");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->status, 503);
  EXPECT_EQ(d.Post("/games-score-fb/score_post.php", "email=a%40example.com&score=1&imei=d&platform=4",
                   "application/x-www-form-urlencoded")->status,
            503);
  const std::string body = d.Get("/metrics")->body;
  // Two errors, one from the health check and one from the post, but only the post counts as
  // refused, which is why the next line expects 1.
  EXPECT_NE(body.find("velmora_store_errors_total 2"), std::string::npos) << body;
  EXPECT_NE(body.find("reason=\"store_unavailable\"} 1"), std::string::npos) << body;
  // stop() makes run() return, and only then can join() finish. The thread must be joined before
  // it goes out of scope, or its destructor ends the program.
  dead.stop();
  serving.join();
}

// ---- the program -------------------------------------------------------------------------------

TEST(ScoreServerProcess, ABusyPortIsAnErrorAtStart) {
  TestServer first("busyport", "sqlite");
  // The second server gets a data folder of its own, so the port is the only thing the two can
  // quarrel over.
  const auto dir = testing_support::copyOfSampleData("busyport2");
  int status = 0;
  const std::string out =
      testing_support::runServerProgram("--port " + std::to_string(first.port()) + " --data " + dir.string(), &status);
  // A failure to listen exits with 1, while bad settings exit with 2, as the next test checks, so
  // a script can tell the two apart.
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) + ": Address already in use"),
            std::string::npos)
      << out;
  std::filesystem::remove_all(dir);
}

TEST(ScoreServerProcess, StartsFromASettingsFileAndRefusesABadOneNamingTheLine) {
  const auto dir = testing_support::copyOfSampleData("conf");
  const std::string conf = (dir / "server.conf").string();
  const int port = testing_support::freeLoopbackPort();
  // The port of the command line wins over the file's.
  std::ofstream(conf) << "port = 1\nlog-format = json\nworkers = 3\n";
  {
    ServerProcess proc(dir, port, "--config " + conf);
    httplib::Client http("127.0.0.1", port);
    auto r = http.Get("/healthz");
    ASSERT_TRUE(r) << proc.log();
    EXPECT_EQ(r->status, 200);
    proc.signal(SIGTERM);
    // The wait comes before the log is read, so the program has ended and written its last line.
    // Exit code 0 shows that SIGTERM is an ordinary stop.
    EXPECT_EQ(proc.wait(), 0);
    const std::string log = proc.log();
    // The start message is itself a JSON object, so the format from the file is in force before
    // the first request, and the 3 workers show that the file was read.
    EXPECT_NE(log.find("\"message\":\"velmora-server: 3 workers"), std::string::npos) << log;
    EXPECT_NE(log.find("\"path\":\"/healthz\""), std::string::npos) << log;
  }
  std::ofstream(conf) << "port = " << port << "\nworkers = many\n";
  int status = 0;
  const std::string out = testing_support::runServerProgram("--config " + conf + " --data " + dir.string(), &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("velmora-server: " + conf + ":2: workers: must be a whole number"), std::string::npos) << out;

  // A wildcard address with a promotion needs the public address said outright.
  const std::string wild = testing_support::runServerProgram("--bind 0.0.0.0 --port 0 --data " + dir.string(), &status);
  EXPECT_EQ(status, 2) << wild;
  EXPECT_NE(wild.find("needs --public-url"), std::string::npos) << wild;
  std::filesystem::remove_all(dir);
}
