// The score server's answers and refusals, over loopback, against both score stores.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/ServerFixture.h"

using testing_support::TestServer;

namespace {

// The default content type of post(). The text/plain row in the bad-post table sends valid fields
// under another type and expects a refusal, so the type matters as well as the fields.
const char* const kForm = "application/x-www-form-urlencoded";

// What the tests compare: the status and the body, copied out of the httplib result. A status of
// -1 stands for a request that got no response at all, so a broken connection shows up as an
// ordinary status mismatch.
struct Answer {
  int status = 0;
  std::string body;
};

Answer post(httplib::Client& c, const std::string& path, const std::string& body, const char* type = kForm) {
  auto r = c.Post(path.c_str(), body, type);
  // A failed request gives a result that tests false and holds no response, so it must be tested
  // before it is dereferenced.
  return r ? Answer{r->status, r->body} : Answer{-1, "no answer"};
}

Answer get(httplib::Client& c, const std::string& target) {
  auto r = c.Get(target.c_str());
  return r ? Answer{r->status, r->body} : Answer{-1, "no answer"};
}

// Only the email is percent-encoded here. Score, imei and the rest go in as given, so a caller can
// pass its own escapes: "%2B5" reaches the server as "+5" and "a%0Ab" as a text with a newline in
// it. An empty argument still sends its key, as in "score=", which the server reports as empty
// rather than missing.
std::string scoreForm(const std::string& email, const std::string& score, const std::string& imei = "dev-1") {
  return "email=" + httplib::detail::encode_query_param(email) + "&score=" + score + "&imei=" + imei + "&platform=4";
}

const char* const kLeaderboard = "/games-score-fb/tarvelo_get_lb.php";
const char* const kScorePost = "/games-score-fb/score_post.php";

}  // namespace

// ---- score post and leaderboard, on each store --------------------------------------------

class ScoreServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  // An absent PostgreSQL skips the test, while one that is there but not working fails it, so a
  // broken cluster is not mistaken for a machine without one. Either way SetUp returns early and
  // googletest does not run the test body, which is why the bodies can use server_ and client_
  // without checking them.
  void SetUp() override {
    if (GetParam() == "postgresql") {
      const auto& cluster = testing_support::PostgresCluster::instance();
      if (cluster.absent()) GTEST_SKIP() << cluster.why();
      ASSERT_TRUE(cluster.ok()) << cluster.why();
    }
    // The parameter serves twice: as part of the server's name, which keeps the two stores'
    // servers apart, and as the kind of store to open. The tests count posts exactly, so they rely
    // on a store that starts empty.
    server_ = std::make_unique<TestServer>("scores-" + GetParam(), GetParam());
    client_ = server_->client();
  }
  // Declared before client_ so that it is destroyed after it: the client is gone before its server
  // goes down.
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

// Sends one bad form after another to the same server, checks status and reason for each, and only
// then looks at the store. A single refused post that was stored anyway would show in the count at
// the end.
TEST_P(ScoreServerTest, RefusesBadPostsWithTheReasonAndStoresNothing) {
  struct Case {
    std::string body;
    const char* type;
    int status;
    std::string reason;
  };
  // One byte over the limit of 64.
  const std::string longImei(65, 'x');
  // One thing is wrong in each row, so the reason found must come from the rule under test.
  // Numbers sit just past the limits: 2147483648 is one above the largest score, and 250 letters
  // plus the 12 bytes of "@example.com" make 262, over 254. The NUL row gives its length, 17,
  // because a string built from the bare literal would end at the NUL. The bytes c2 85 are U+0085
  // in UTF-8, a control character above the ASCII range. The last row is refused for its size,
  // with 413 instead of 400.
  const Case cases[] = {
      {"score=1&imei=d&platform=4", kForm, 400, "email: missing"},
      {scoreForm("", "1"), kForm, 400, "email: must not be empty"},
      {scoreForm("Alice@example.com", "1"), kForm, 400, "email: is not a valid address"},  // case-sensitive rule
      {scoreForm("a..b@example.com", "1"), kForm, 400, "email: is not a valid address"},
      {scoreForm(std::string(250, 'a') + "@example.com", "1"), kForm, 400, "email: is longer than 254 bytes"},
      // Control characters, even in a quoted name the address rule takes: stores cut at NUL.
      {scoreForm(std::string("\"a\0b\"@example.com", 17), "1"), kForm, 400, "email: must not hold control characters"},
      {scoreForm("\"a\nb\"@example.com", "1"), kForm, 400, "email: must not hold control characters"},
      {scoreForm("\"a\x1b[2J\"@example.com", "1"), kForm, 400, "email: must not hold control characters"},
      {scoreForm("\"a\x7f\"@example.com", "1"), kForm, 400, "email: must not hold control characters"},
      {scoreForm("\"a\xc2\x85\"@example.com", "1"), kForm, 400, "email: must not hold control characters"},
      {scoreForm("a@example.com\r", "1"), kForm, 400, "email: must not hold control characters"},
      {scoreForm("a@example.com", "-1"), kForm, 400, "score: must be a decimal integer from 0 to 2147483647"},
      {scoreForm("a@example.com", "2147483648"), kForm, 400, "score: must be a decimal integer"},
      {scoreForm("a@example.com", "12abc"), kForm, 400, "score: must be a decimal integer"},
      {scoreForm("a@example.com", "%2B5"), kForm, 400, "score: must be a decimal integer"},
      {scoreForm("a@example.com", ""), kForm, 400, "score: must not be empty"},
      {scoreForm("a@example.com", "5", longImei), kForm, 400, "imei: is longer than 64 bytes"},
      {scoreForm("a@example.com", "5", "a%0Ab"), kForm, 400, "imei: must be printable ASCII"},
      {"email=a%40example.com&score=5&imei=d", kForm, 400, "platform: missing"},
      {scoreForm("a@example.com", "5") + "&score=7", kForm, 400, "score: given more than once"},
      {scoreForm("a@example.com", "5"), "text/plain", 400, "the body must be a form"},
      {scoreForm("a@example.com", "5") + "&pad=" + std::string(70000, 'x'), kForm, 413, "larger than"},
  };
  for (const Case& c : cases) {
    const Answer a = post(*client_, kScorePost, c.body, c.type);
    EXPECT_EQ(a.status, c.status) << c.body.substr(0, 80);
    // The reason is looked for inside the body, so a row may give just the start or a fragment of
    // the message. The cut to 80 bytes keeps the 70000-byte form out of the failure output.
    EXPECT_NE(a.body.find(c.reason), std::string::npos) << c.body.substr(0, 80) << " -> " << a.body;
  }
  // Checked twice, directly in the store and through the leaderboard, whose answer for an empty
  // table is the end marker alone.
  EXPECT_EQ(server_->store().postCount(), 0);
  EXPECT_EQ(get(*client_, std::string(kLeaderboard) + "?start_limit=0&end_limit=10&device_imei=123456").body,
            "No_Records~~~~");
}

// Equal scores rank by who reached them first: the orders by date and by address are each made
// to disagree with it (same-second ties, later posters with smaller addresses), and an equal
// re-post keeps the first's date and place.
TEST_P(ScoreServerTest, KeepsTheBestScorePerAddressBestFirstAndMarksTheAskingDevice) {
  struct Post {
    std::string email, score, imei;
    int64_t at;
  };
  // Midnight UTC on 23, 24 and 25 December 2025, each 86400 seconds after the one before. The
  // dates in the expected answers come from these.
  const int64_t day1 = 1766448000, day2 = 1766534400, day3 = 1766620800;
  // The order of the rows is part of the test, since ties go to whoever got there first. Alice
  // reaches 1500 on day1 and aaron on day3, so she stays third and he fourth although his address
  // sorts first. Yvonne and "q~x" share even the second, which leaves only the order of arrival to
  // separate them.
  const Post posts[] = {
      {"alice@example.com", "1500", "phone-a", day1},
      {"bob.builder@example.org", "900", "phone-b", day1 + 100},
      {"alice@example.com", "700", "phone-c", day2},  // lower: the best stays, phone-c is hers too
      {"bob.builder@example.org", "2000", "phone-b", day2},
      {"aaron@example.com", "1500", "phone-c", day3},  // ties alice, who was first
      {"alice@example.com", "1500", "phone-a", day3},  // equal: her date and place stay
      {"yvonne@example.com", "0", "phone-q", day3},
      {"\"q~x\"@example.com", "0", "phone-q", day3},     // the same second, after yvonne; may hold the separator
      {"zed@example.com", "2147483647", "phone-z", day3},  // the largest score there is
  };
  for (const Post& p : posts) {
    // Sets the server's clock before the post, because the date on the leaderboard is the server's
    // time of receipt; the form carries none.
    server_->now = p.at;
    const Answer a = post(*client_, kScorePost, scoreForm(p.email, p.score, p.imei));
    // Stops at the first failure, since the rankings below make sense only if all the posts went
    // in.
    ASSERT_EQ(a.status, 200) << p.email << " " << a.body;
    EXPECT_EQ(a.body, "OK");
  }
  // Nine posts from six addresses: lower and equal scores are counted too, even though they leave
  // the leaderboard as it was.
  EXPECT_EQ(server_->store().postCount(), 9);

  struct Ask {
    std::string query, answer;
  };
  // A record is rank, masked name, score, date and a 1 if the asking device has posted for that
  // address, and "No_Records~~~~" closes the answer even when records precede it. Phone-c marks
  // alice as well as aaron, though her best score came from phone-a. The limits count from zero
  // and the end is left out: 1 to 3 gives ranks 2 and 3, and 2 to 2 gives none. Names show the
  // first half of the part before the @, rounded down: bob.builder has 11 characters and shows 5.
  // The quoted q~x shows as q, so its "~" cannot split a record.
  const Ask asks[] = {
      {"start_limit=0&end_limit=10&device_imei=phone-c",
       "1~z***~2147483647~2025-12-25~0~2~bob.b***~2000~2025-12-24~0~3~al***~1500~2025-12-23~1~"
       "4~aa***~1500~2025-12-25~1~5~yvo***~0~2025-12-25~0~6~q***~0~2025-12-25~0~No_Records~~~~"},
      {"start_limit=0&end_limit=10&device_imei=123456",
       "1~z***~2147483647~2025-12-25~0~2~bob.b***~2000~2025-12-24~0~3~al***~1500~2025-12-23~0~"
       "4~aa***~1500~2025-12-25~0~5~yvo***~0~2025-12-25~0~6~q***~0~2025-12-25~0~No_Records~~~~"},
      {"start_limit=1&end_limit=3&device_imei=phone-b", "2~bob.b***~2000~2025-12-24~1~3~al***~1500~2025-12-23~0~No_Records~~~~"},
      {"start_limit=3&end_limit=5&device_imei=phone-q", "4~aa***~1500~2025-12-25~0~5~yvo***~0~2025-12-25~1~No_Records~~~~"},
      {"start_limit=9&end_limit=10", "No_Records~~~~"},
      {"start_limit=2&end_limit=2", "No_Records~~~~"},
  };
  for (const Ask& a : asks) {
    const Answer got = get(*client_, std::string(kLeaderboard) + "?" + a.query);
    EXPECT_EQ(got.status, 200) << a.query;
    EXPECT_EQ(got.body, a.answer) << a.query;
  }
}

// The counterpart of the paging rows above: equal limits and a start past the last record are
// valid and give an empty page, while a reversed range or a malformed number is an error with a
// reason.
TEST_P(ScoreServerTest, RefusesBadLeaderboardQueries) {
  struct Case {
    std::string query, reason;
  };
  // 0 to 101 would be 101 records, one over the limit. The device_imei may be left out, but if
  // given it has the same 64-byte limit as the imei of a score post.
  const Case cases[] = {
      {"end_limit=10", "start_limit: missing"},
      {"start_limit=0", "end_limit: missing"},
      {"start_limit=-1&end_limit=10", "start_limit: must be a decimal integer"},
      {"start_limit=0&end_limit=ten", "end_limit: must be a decimal integer"},
      {"start_limit=5&end_limit=4", "end_limit: must not be below start_limit"},
      {"start_limit=0&end_limit=101", "end_limit: at most 100 records a request"},
      {"start_limit=0&end_limit=1&device_imei=" + std::string(65, 'd'), "device_imei: is longer than 64 bytes"},
      {"start_limit=0&start_limit=1&end_limit=5", "start_limit: given more than once"},
  };
  for (const Case& c : cases) {
    const Answer a = get(*client_, std::string(kLeaderboard) + "?" + c.query);
    EXPECT_EQ(a.status, 400) << c.query;
    EXPECT_NE(a.body.find(c.reason), std::string::npos) << c.query << " -> " << a.body;
  }
}

// Runs each ScoreServerTest case once per store. The value also becomes the test's name suffix,
// where googletest takes only letters, digits and underscores, so a new store name with a dash
// would need mapping in the lambda.
INSTANTIATE_TEST_SUITE_P(Stores, ScoreServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// ---- ads, promotion, analytics and the edges of every request --------------------------------

class SiteServerTest : public ::testing::Test {
 protected:
  // Must stay above client_: members are initialised in the order they are declared, and client_
  // is made by calling this server.
  TestServer server_{"site", "sqlite"};
  std::unique_ptr<httplib::Client> client_ = server_.client();
};

// Bodies are compared whole here, including the newline that ends an error message and is absent
// from a network number.
TEST_F(SiteServerTest, AnswersTheAdNetworkOfEachPlacement) {
  struct Case {
    std::string query;
    int status;
    std::string body;
  };
  // The placement in e_id picks the network; two placements may share one, as 11 and 12 do. The
  // row with e_id alone shows that g_id and p_id may be left out, but a g_id that is present must
  // still be a number, so "x" is refused even with a valid placement.
  const Case cases[] = {
      {"g_id=5&e_id=8&p_id=4", 200, "7"},   {"g_id=5&e_id=9&p_id=4", 200, "8"},
      {"g_id=5&e_id=10&p_id=4", 200, "3"},  {"g_id=5&e_id=11&p_id=4", 200, "10"},
      {"g_id=5&e_id=12&p_id=4", 200, "10"}, {"g_id=5&e_id=13&p_id=4", 200, "9"},
      {"e_id=8", 200, "7"},
      {"g_id=5&e_id=14&p_id=4", 400, "e_id: no placement 14\n"},
      {"g_id=5&p_id=4", 400, "e_id: missing\n"},
      {"g_id=x&e_id=8&p_id=4", 400, "g_id: must be a decimal integer from 0 to 999999\n"},
  };
  for (const Case& c : cases) {
    const Answer a = get(*client_, "/ads/getAdv.php?" + c.query);
    EXPECT_EQ(a.status, c.status) << c.query;
    EXPECT_EQ(a.body, c.body) << c.query;
  }
}

// Covers the three ways file and defaults can meet: placement 11 is in both and the file wins (4
// instead of 10), 20 comes from the file, and 8 is not in the file and keeps its default, 7. The
// file adds to the defaults and does not replace the whole table.
TEST(SiteServerData, AdNetworksComeFromTheFolderOverTheDefaults) {
  const auto dir = testing_support::copyOfSampleData("adconfig");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // server is built on the folder. Writing to a copy leaves the sample data unchanged for other
  // tests.
  std::ofstream(dir / "ad_config.json") << R"({"11": 4, "20": 2})";
  TestServer server("adconfig", "sqlite", dir);
  auto c = server.client();
  EXPECT_EQ(get(*c, "/ads/getAdv.php?g_id=5&e_id=11&p_id=4").body, "4");
  EXPECT_EQ(get(*c, "/ads/getAdv.php?g_id=5&e_id=20&p_id=4").body, "2");
  EXPECT_EQ(get(*c, "/ads/getAdv.php?g_id=5&e_id=8&p_id=4").body, "7");
}

TEST_F(SiteServerTest, PromotionHasSixFieldsAndItsPictureUnderTheShownName) {
  // The doubled "?" is deliberate: the first one starts the query, so the first parameter arrives
  // with a "?" in front of its name. The server must answer such a request all the same.
  const std::string query =
      "/zunpromo/getpromo/getPromotion.php??w=320&model=Android+SDK+built+for+x86&p=newandroid&appname=com.quenvo."
      "velmora&lastad=182&appversion=4.0&pv=17&eid=headless-device-0001&h=480";
  const Answer a = get(*client_, query);
  ASSERT_EQ(a.status, 200) << a.body;
  // Built from the running server's own address, because the promotion must point the game back to
  // the server it asked.
  const std::string picture = server_.url() + "/zunpromo/images/velmora_nights.png";
  EXPECT_EQ(a.body, "velmora-nights~Velmora Nights~" + picture +
                        "~Run the city after dark: new streets, new goons.~https://example.org/velmora-nights~"
                        "org.example.velmoranights");
  // The game asks for the picture with "_p" before ".png".
  auto shown = client_->Get("/zunpromo/images/velmora_nights_p.png");
  // Must hold before the response is dereferenced below.
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status, 200);
  EXPECT_EQ(shown->get_header_value("Content-Type"), "image/png");
  // The eight-byte signature every PNG file starts with, so the content is checked and not just
  // the header that announces it.
  EXPECT_EQ(shown->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // After a missing picture come names whose %2F decodes to a slash, one leading up to
  // promotion.json and one to an absolute path, and then a promotion picture asked for under the
  // ad creatives. All get the plain 404 of a file that does not exist.
  for (const char* path : {"/zunpromo/images/missing.png", "/zunpromo/images/..%2F..%2Fpromotion.json",
                           "/zunpromo/images/%2Fetc%2Fpasswd", "/ads/creatives/velmora_nights_p.png"})
    EXPECT_EQ(get(*client_, path).status, 404) << path;
}

TEST_F(SiteServerTest, HouseAdsTakeTurnsPerFormatAndRewardedOnesSayTheirLength) {
  auto ad = [&](const std::string& q) {
    const Answer a = get(*client_, "/ads/house.php?" + q);
    EXPECT_EQ(a.status, 200) << q << " " << a.body;
    // With the last argument false, a body that is not JSON gives a discarded value instead of
    // throwing from parse.
    return nlohmann::json::parse(a.body, nullptr, false);
  };
  // The test does not assume which banner comes first. It needs just that the second differs and
  // the third equals the first, which holds for a rotation of exactly two; a third banner in the
  // sample data would break it.
  const auto first = ad("format=banner&unit=velmora-banner");
  const auto second = ad("format=banner&unit=velmora-banner");
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(first, ad("format=banner&unit=velmora-banner"));
  EXPECT_EQ(first.size(), 3u);  // id, image, link: no length for a banner
  // Compares the whole object, so an extra field such as a length would fail here too. The banner
  // requests before it have not moved the interstitial's turn.
  EXPECT_EQ(ad("format=interstitial&unit=u"),
            (nlohmann::json{{"id", "full-bike"}, {"image", "/ads/creatives/full_bike.png"},
                            {"link", "https://example.org/velmora/bike"}}));
  EXPECT_EQ(ad("format=rewarded&unit=u")["seconds"], 5);
  // Follows the image path of both banners, to show that what the ad answer names can be fetched
  // from the same server.
  for (const auto& c : {first, second}) {
    auto image = client_->Get(c["image"].get<std::string>().c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
  }
  struct Bad {
    std::string query, reason;
  };
  // The reason for an unknown format is matched by its opening words, and the 129-byte unit is one
  // over the limit.
  for (const Bad& b : {Bad{"unit=u", "format: missing"}, Bad{"format=video&unit=u", "format: must be banner"},
                       Bad{"format=banner&unit=" + std::string(129, 'u'), "unit: is longer than 128 bytes"}}) {
    const Answer a = get(*client_, "/ads/house.php?" + b.query);
    EXPECT_EQ(a.status, 400) << b.query;
    EXPECT_NE(a.body.find(b.reason), std::string::npos) << a.body;
  }
}

// Having no ads or no promotion is a normal state: the server starts without the two files and
// answers 204 with an empty body, not an error. The files are removed from a copy of the sample
// data.
TEST(SiteServerData, NoFillAndNoPromotionAnswerEmpty) {
  const auto dir = testing_support::copyOfSampleData("empty-site");
  std::filesystem::remove(dir / "house_ads.json");
  std::filesystem::remove(dir / "promotion.json");
  TestServer server("empty-site", "sqlite", dir);
  auto c = server.client();
  for (const char* path : {"/ads/house.php?format=banner&unit=u", "/zunpromo/getpromo/getPromotion.php??w=320"}) {
    const Answer a = get(*c, path);
    EXPECT_EQ(a.status, 204) << path;
    EXPECT_EQ(a.body, "") << path;
  }
}

TEST_F(SiteServerTest, UpdateNoticeForcesVersionsBelowTheMinimum) {
  struct Case {
    std::string current;
    int status;
    bool force;
  };
  // Versions compare part by part as numbers: 0.10 is above the minimum although as text it would
  // sort before 0.9.0. The pair 0.8.99-beta, forced, and 0.9.0, not forced, brackets the minimum
  // from both sides and shows that a suffix is accepted.
  for (const Case& c : {Case{"0.8", 200, true}, Case{"0.9.0", 200, false}, Case{"0.10", 200, false},
                        Case{"1.0.0", 200, false}, Case{"0.8.99-beta", 200, true}}) {
    const Answer a = get(*client_, "/ads/version.php?current=" + c.current);
    // Stops before the parse below, which would throw on a plain-text error message.
    ASSERT_EQ(a.status, c.status) << c.current;
    const auto j = nlohmann::json::parse(a.body);
    EXPECT_EQ(j["force"], c.force) << c.current;
    EXPECT_EQ(j["latest"], "1.0.0");
    EXPECT_FALSE(j["message"].get<std::string>().empty());
  }
  // A missing version, an empty one and one with a space and a semicolon are all refused, rather
  // than taken as very old and forced to update.
  for (const char* q : {"", "?current=", "?current=1.0%20;drop"}) EXPECT_EQ(get(*client_, std::string("/ads/version.php") + q).status, 400) << q;
}

TEST_F(SiteServerTest, AnalyticsBatchesNeedTheKeyAndAreKeptWholeOrNotAtAll) {
  const std::string good =
      "{\"time\": 1766448000, \"event\": \"run_start\", \"session\": \"s1\"}\n"
      "{\"time\": 1766448010, \"event\": \"run_end\", \"session\": \"s1\"}\n";
  auto line = [](const std::string& fields) { return "{" + fields + "}\n"; };
  // The inside of a valid event, without braces, so a row can append one more field and have just
  // that field wrong.
  const std::string ok = "\"event\": \"E\", \"session\": \"s\", \"time\": 1766448000";
  struct Case {
    const char* key;
    const char* type;
    std::string body;
    int status;
    std::string reason;
    // Empty means the X-Batch-Id header is not sent at all.
    std::string id = "";
  };
  const Case cases[] = {
      {nullptr, "application/x-ndjson", good, 403, "X-Analytics-Key: not the key of this server"},
      {"test-analytics-kez", "application/x-ndjson", good, 403, "X-Analytics-Key"},
      {"test-analytics-key-longer", "application/x-ndjson", good, 403, "X-Analytics-Key"},
      {TestServer::kKey, "application/json", good, 400, "the body must be JSON lines"},
      {TestServer::kKey, "application/x-ndjson", "", 400, "the batch holds no event"},
      {TestServer::kKey, "application/x-ndjson", good + "not json\n", 400, "line 3: not a JSON object"},
      {TestServer::kKey, "application/x-ndjson", "[1, 2]", 400, "line 1: not a JSON object"},
      // Only what the game writes: its three keys, each once, flat, plain texts, a time near now.
      {TestServer::kKey, "application/x-ndjson", good + line(ok + ", \"extra\": 1"), 400, "line 3: unknown key \"extra\""},
      {TestServer::kKey, "application/x-ndjson", line(ok + ", \"event\": \"F\""), 400, "line 1: a key is given more than once"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": {\"a\": [1]}, \"session\": \"s\", \"time\": 1766448000"), 400,
       "line 1: nested values are not taken"},
      {TestServer::kKey, "application/x-ndjson", "\n\n" + line(std::string(5000, '[')), 400, "line 3: nested values are not taken"},
      {TestServer::kKey, "application/x-ndjson", line("\"session\": \"s\", \"time\": 1766448000"), 400,
       "line 1: \"event\" must be a text of 1 to 64 bytes"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"\", \"session\": \"s\", \"time\": 4"), 400,
       "line 1: \"event\" must be a text of 1 to 64 bytes"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"" + std::string(65, 'E') + "\", \"session\": \"s\", \"time\": 1766448000"),
       400, "line 1: \"event\" must be a text of 1 to 64 bytes"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"a\\u0000b\", \"session\": \"s\", \"time\": 1766448000"), 400,
       "line 1: \"event\" must be a text"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"E\", \"session\": \"s 1\", \"time\": 1766448000"), 400,
       "line 1: \"session\" must be a text"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"E\", \"session\": 7, \"time\": 1766448000"), 400,
       "line 1: \"session\" must be a text"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"E\", \"session\": \"s\", \"time\": -4"), 400,
       "line 1: \"time\" must be unix seconds within a day"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"E\", \"session\": \"s\", \"time\": 1766534401"), 400,
       "line 1: \"time\" must be unix seconds within a day"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"E\", \"session\": \"s\", \"time\": 1766448000.5"), 400,
       "line 1: \"time\" must be unix seconds"},
      {TestServer::kKey, "application/x-ndjson", line("\"event\": \"E\", \"session\": \"s\", \"time\": \"1766448000\""), 400,
       "line 1: \"time\" must be unix seconds"},
      {TestServer::kKey, "application/x-ndjson", good, 400, "X-Batch-Id: must be 1 to 64 letters", "a b"},
      {TestServer::kKey, "application/x-ndjson", good, 400, "X-Batch-Id: must be 1 to 64 letters", std::string(65, 'b')},
  };
  for (const Case& c : cases) {
    httplib::Headers h;
    // A null key leaves the header out, which must be refused just like a wrong key.
    if (c.key) h.emplace("X-Analytics-Key", c.key);
    if (!c.id.empty()) h.emplace("X-Batch-Id", c.id);
    auto r = client_->Post("/analytics/batch.php", h, c.body, c.type);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.body.substr(0, 200);
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << r->body;
  }
  // Not even an empty file may exist: several refused batches began with valid lines, and none of
  // them may have reached the disk. This has to come before the accepted batches below, which
  // create the file.
  EXPECT_FALSE(std::filesystem::exists(server_.dir() / "analytics.ndjson"));

  // Sends with the right key and type, so that only the body and the batch id vary. Gives -1 when
  // there is no response.
  auto send = [&](const std::string& body, const std::string& id) {
    httplib::Headers h{{"X-Analytics-Key", TestServer::kKey}};
    if (!id.empty()) h.emplace("X-Batch-Id", id);
    auto r = client_->Post("/analytics/batch.php", h, body, "application/x-ndjson");
    return r ? r->status : -1;
  };
  EXPECT_EQ(send(good, "0123abcd-1"), 200);
  EXPECT_EQ(send(good, "0123abcd-1"), 200);  // its answer was lost: sent again, kept once
  EXPECT_EQ(send(line(ok), ""), 200);       // without an id, every time
  EXPECT_EQ(send(line(ok), ""), 200);
  // The last line has no newline at its end, yet it is taken, and the file still gets a complete
  // line.
  EXPECT_EQ(send("{\"time\":1766448005,\"event\":\"crash\",\"session\":\"s2\"}", "0123abcd-2"), 200);
  // Five accepted sends leave five lines: two from the first batch, none from its repeat, one from
  // each of the others. Events are written anew and not copied, with keys in alphabetical order
  // and no spaces, whatever form they came in.
  EXPECT_EQ(testing_support::readFile(server_.dir() / "analytics.ndjson"),
            "{\"event\":\"run_start\",\"session\":\"s1\",\"time\":1766448000}\n"
            "{\"event\":\"run_end\",\"session\":\"s1\",\"time\":1766448010}\n"
            "{\"event\":\"E\",\"session\":\"s\",\"time\":1766448000}\n"
            "{\"event\":\"E\",\"session\":\"s\",\"time\":1766448000}\n"
            "{\"event\":\"crash\",\"session\":\"s2\",\"time\":1766448005}\n");
  EXPECT_EQ(server_.log().find(TestServer::kKey), std::string::npos);  // the key is never logged
}

TEST_F(SiteServerTest, UnknownPathsWrongMethodsAndOverlongAddressesAreRefused) {
  struct Case {
    std::string method, target;
    int status;
  };
  // A known path with the wrong method gets the same 404 as an unknown one, in both directions. In
  // the last row the placement is valid, so the 414 can come only from the length of the address.
  const Case cases[] = {
      {"GET", "/", 404},
      {"GET", "/games-score-fb/", 404},
      {"GET", "/games-score-fb/score_post.php?email=a%40b.co&score=1&imei=d&platform=4", 404},
      {"POST", "/ads/getAdv.php", 404},
      {"GET", "/ads/getAdv.php/../../etc/passwd", 404},
      {"GET", "/ads/getAdv.php?e_id=8&pad=" + std::string(2100, 'p'), 414},
  };
  for (const Case& c : cases) {
    auto r = c.method == "GET" ? client_->Get(c.target.c_str()) : client_->Post(c.target.c_str(), "", kForm);
    ASSERT_TRUE(r) << c.target.substr(0, 60);
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target.substr(0, 60);
  }
  // One log line a request, with its path and status but never its query string.
  get(*client_, "/ads/getAdv.php?e_id=8&secretish=1");
  // "1B" is the size of the body: placement 8 answers "7", a single byte.
  const std::string log = server_.logWith("127.0.0.1 GET /ads/getAdv.php 200 1B");
  EXPECT_NE(log.find("127.0.0.1 GET /ads/getAdv.php 200 1B"), std::string::npos) << log;
  EXPECT_EQ(log.find("secretish"), std::string::npos) << log;
}
