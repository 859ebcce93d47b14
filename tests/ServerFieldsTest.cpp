// The server's pure field rules: what a leaderboard shows of an address, and version order.
#include <gtest/gtest.h>

#include "server/Fields.h"
#include "server/SiteData.h"

// Half the name is shown, at least one character and at most eight: "alice" has five letters and
// shows two, while the 21 letters of "averyveryverylongname" stop at eight. A name with nothing
// left once the separators are gone becomes "player".
TEST(ServerFields, DisplayNameShowsHalfTheNameAtMostAndNoSeparator) {
  struct Case {
    const char* email;
    const char* shown;
  };
  const Case cases[] = {
      {"alice@example.com", "al***"},
      {"player7.runner@example.com", "player7***"},
      {"averyveryverylongname@example.com", "averyver***"},
      {"b@example.com", "b***"},
      {"a~b~c~d@example.com", "ab***"},
      {"\"~~\"@example.com", "player***"},
      {"\"a b\"@example.com", "a***"},
      {"\xc3\xa9lo\xc3\xafse@example.com", "\xc3\xa9lo***"},  // whole characters, not bytes
      {"x@[1.2.3.4]", "x***"},
  };
  for (const Case& c : cases) EXPECT_EQ(server::displayName(c.email), c.shown) << c.email;
}

// Parts compare as numbers, so 1.10 comes after 1.9. A missing part counts as 0, and a suffix such
// as "-beta" does not count.
TEST(ServerFields, VersionsCompareByTheirNumbers) {
  struct Case {
    const char *a, *b;
    int order;
  };
  const Case cases[] = {{"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"0.9", "0.9.1", -1},
                        {"2", "10", -1},    {"1.0-beta", "1.0", 0}, {"", "0", 0}};
  for (const Case& c : cases) EXPECT_EQ(server::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}
