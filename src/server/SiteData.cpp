/*
 * Reads the server's content from one folder into a SiteData, and compares version numbers.
 * SiteData::load() makes a Loader and runs the steps in order; the pictures come first, because
 * the promotion and the house ads are checked against the picture names already loaded. A Loader
 * method that fails writes its message into the caller's error string and returns false, and the
 * chain stops there. Absent files and folders are no error and leave defaults or nothing.
 */
#include "server/SiteData.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr uintmax_t kMaxPictureBytes = 4u << 20;
constexpr size_t kMaxText = 512;

// Served file names: plain lower-case words, so a name can be matched but never walks a path.
bool plainPictureName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.')) return false;
  // Refuses hidden files and a bare ".png", and also "a..b.png", although that one has no slash.
  if (name.front() == '.' || name.find("..") != std::string::npos) return false;
  return name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".jpeg");
}

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

struct Loader {
  std::string dir;
  std::string& error;

  // Returns false so that a caller can report and leave with return fail(...). error is a
  // reference to the string given to load().
  bool fail(const std::string& file, const std::string& what) {
    error = (fs::path(dir) / file).string() + ": " + what;
    return false;
  }

  // Absent file: an empty object (the defaults).
  bool json(const std::string& file, nlohmann::json& out) {
    const fs::path p = fs::path(dir) / file;
    if (!fs::exists(p)) {
      // Before "::" only types and namespaces are looked up, so json here is the alias and not
      // this method. Where the type stands alone inside Loader it has to be written
      // nlohmann::json.
      out = json::object();
      return true;
    }
    std::string text;
    if (!readFile(p, text)) return fail(file, "cannot be read");
    out = json::parse(text, nullptr, false);
    if (out.is_discarded()) return fail(file, "is not valid JSON");
    if (!out.is_object()) return fail(file, "must hold a JSON object");
    return true;
  }

  // A text field of an entry: required, at most kMaxText bytes, no "~" (the field separator)
  // and no line breaks.
  bool text(const std::string& file, const nlohmann::json& o, const std::string& entry, const char* key,
            std::string& out, bool required = true) {
    const auto it = o.find(key);
    if (it == o.end()) {
      // out is left as it was, so a default set by the caller survives.
      if (!required) return true;
      return fail(file, entry + ": \"" + key + "\" is missing");
    }
    if (!it->is_string()) return fail(file, entry + ": \"" + key + "\" must be a string");
    out = it->get<std::string>();
    // Counted in bytes, not characters. The message repeats the number by hand, so change it
    // together with kMaxText.
    if (out.size() > kMaxText) return fail(file, entry + ": \"" + key + "\" is longer than 512 bytes");
    if (out.find_first_of("~\r\n") != std::string::npos)
      return fail(file, entry + ": \"" + key + "\" must not hold \"~\" or a line break");
    return true;
  }

  bool link(const std::string& file, const std::string& entry, const std::string& url) {
    // The comparison is case-sensitive: the scheme must be in lower case.
    if (!(url.starts_with("http://") || url.starts_with("https://")))
      return fail(file, entry + ": \"link\" must be an http(s) address");
    return true;
  }

  bool pictures(const std::string& sub, std::map<std::string, Picture>& out) {
    const fs::path folder = fs::path(dir) / sub;
    if (!fs::is_directory(folder)) return true;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      // Other files are passed over without an error. If the promotion or a house ad names one of
      // them, it is reported as missing later.
      if (!e.is_regular_file() || !plainPictureName(name)) continue;
      // Checked before reading, so a huge file is never pulled into memory; exactly 4 MiB passes.
      if (e.file_size() > kMaxPictureBytes) return fail(sub + "/" + name, "is larger than 4 MiB");
      Picture pic;
      pic.contentType = name.ends_with(".png") ? "image/png" : "image/jpeg";
      if (!readFile(e.path(), pic.bytes)) return fail(sub + "/" + name, "cannot be read");
      out[name] = std::move(pic);
    }
    return true;
  }
};

bool loadAdConfig(Loader& l, SiteData& d) {
  // The file is laid over the built-in table: an entry replaces or adds one e_id, and the rest
  // keep their values.
  d.adNetworkByEid = defaultAdNetworks();
  nlohmann::json j;
  if (!l.json("ad_config.json", j)) return false;
  for (const auto& [key, value] : j.items()) {
    int eid = 0;
    try {
      size_t used = 0;
      eid = std::stoi(key, &used);
      // stoi stops at the first character it cannot use, so for "12x" used is 2 against a size of
      // 3. The throw joins stoi's own errors, for no number or one too large, in the same catch.
      if (used != key.size() || eid < 0) throw std::invalid_argument(key);
    } catch (const std::exception&) {
      return l.fail("ad_config.json", "\"" + key + "\": the key must be an e_id (a non-negative integer)");
    }
    if (!value.is_number_integer()) return l.fail("ad_config.json", "\"" + key + "\": the value must be an integer");
    d.adNetworkByEid[eid] = value.get<int>();
  }
  return true;
}

bool loadPromotion(Loader& l, SiteData& d) {
  nlohmann::json j;
  if (!l.json("promotion.json", j)) return false;
  // An absent file arrives as an empty object too, so both mean no promotion, and hasPromotion is
  // not set.
  if (j.empty()) return true;
  Promotion& p = d.promotion;
  const char* f = "promotion.json";
  if (!l.text(f, j, "promotion", "id", p.id) || !l.text(f, j, "promotion", "title", p.title) ||
      !l.text(f, j, "promotion", "picture", p.picture) || !l.text(f, j, "promotion", "text", p.text) ||
      !l.text(f, j, "promotion", "link", p.link) || !l.text(f, j, "promotion", "app", p.app))
    return false;
  if (!l.link(f, "promotion", p.link)) return false;
  // The game downloads the picture with "_p" before its ".png".
  if (!p.picture.ends_with(".png")) return l.fail(f, "promotion: \"picture\" must name a .png file");
  // "x.png" loses its last 4 characters and becomes "x_p.png", which must be among the pictures
  // loaded from promo.
  const std::string shown = p.picture.substr(0, p.picture.size() - 4) + "_p.png";
  if (!d.promoPictures.count(shown)) return l.fail(f, "promotion: promo/" + shown + " is missing");
  // Set last, after all checks have passed; the promotion handler reads the other fields only when
  // it is true.
  d.hasPromotion = true;
  return true;
}

bool loadHouseAds(Loader& l, SiteData& d) {
  nlohmann::json j;
  const char* f = "house_ads.json";
  if (!l.json(f, j)) return false;
  if (j.empty()) return true;
  const auto list = j.find("creatives");
  if (list == j.end() || !list->is_array()) return l.fail(f, "\"creatives\" must be a list");
  for (size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& c = (*list)[i];
    // Names the entry by its position from 0, since its id may be the very thing that is missing.
    const std::string entry = "creatives[" + std::to_string(i) + "]";
    if (!c.is_object()) return l.fail(f, entry + " must be an object");
    HouseAd a;
    if (!l.text(f, c, entry, "id", a.id) || !l.text(f, c, entry, "format", a.format) ||
        !l.text(f, c, entry, "image", a.image) || !l.text(f, c, entry, "link", a.link))
      return false;
    if (a.format != "banner" && a.format != "interstitial" && a.format != "rewarded")
      return l.fail(f, entry + ": \"format\" must be banner, interstitial or rewarded");
    if (!l.link(f, entry, a.link)) return false;
    // The name must be a key of the loaded map, which also keeps anything but a plain picture name
    // out of the address the server builds from it.
    if (!d.creatives.count(a.image)) return l.fail(f, entry + ": creatives/" + a.image + " is missing");
    if (a.format == "rewarded") {
      const auto s = c.find("seconds");
      // The order matters: get() would throw on a value that is not a number. Both 1 and 60 are
      // allowed.
      if (s == c.end() || !s->is_number_integer() || s->get<int>() < 1 || s->get<int>() > 60)
        return l.fail(f, entry + ": a rewarded creative needs \"seconds\" from 1 to 60");
      a.seconds = s->get<int>();
    }
    // Kept in the order of the file, which is the order in which the server counts through them.
    d.houseAds.push_back(std::move(a));
  }
  return true;
}

bool loadVersion(Loader& l, SiteData& d) {
  nlohmann::json j;
  const char* f = "version.json";
  if (!l.json(f, j)) return false;
  VersionNotice& v = d.version;
  // These values stand when the file is absent or empty. Otherwise latest and minimum must both be
  // given, and only message may be left out.
  v = {"1.0.0", "0", ""};
  if (j.empty()) return true;
  return l.text(f, j, "version", "latest", v.latest) && l.text(f, j, "version", "minimum", v.minimum) &&
         l.text(f, j, "version", "message", v.message, false);
}

}  // namespace

const std::map<int, int>& defaultAdNetworks() {
  // Built once, on first use, and alive until the program ends, so the returned reference stays
  // valid.
  static const std::map<int, int> m{{8, 7}, {9, 8}, {10, 3}, {11, 10}, {12, 10}, {13, 9}};
  return m;
}

// Returns -1, 0 or 1, comparing part by part as numbers and not as text: "1.9" against "1.10"
// finds 1 equal to 1, then 9 below 10, and gives -1.
int compareVersions(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  auto number = [](const std::string& s, size_t& k) {
    // Digits are added only while n is below 2^40 and the rest are skipped, so the multiplication
    // by 10 cannot overflow 64 bits.
    uint64_t n = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9' && n < (1ull << 40)) n = n * 10 + (s[k++] - '0');
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    return n;
  };
  while (true) {
    const bool moreA = i < a.size() && a[i] >= '0' && a[i] <= '9';
    const bool moreB = j < b.size() && b[j] >= '0' && b[j] <= '9';
    if (!moreA && !moreB) return 0;
    // A side that has run out counts as 0, so "1.2" equals "1.2.0" and is below "1.2.1".
    const uint64_t x = moreA ? number(a, i) : 0, y = moreB ? number(b, j) : 0;
    if (x != y) return x < y ? -1 : 1;
    // Without a dot after the number the rest of the text is dropped: "1.2-x" compares like "1.2".
    // It also makes the loop end, as that side has no more parts.
    if (i < a.size() && a[i] == '.') ++i; else i = a.size();
    if (j < b.size() && b[j] == '.') ++j; else j = b.size();
  }
}

bool SiteData::load(const std::string& dir, SiteData& out, std::string& error) {
  // Earlier content is dropped even if loading then fails, and a failure can leave out partly
  // filled; use it only when true is returned.
  out = SiteData{};
  if (!fs::is_directory(dir)) {
    error = dir + ": not a folder";
    return false;
  }
  Loader l{dir, error};
  // && stops at the first failing step, so error describes that one. loadPromotion() and
  // loadHouseAds() need the maps filled by the two pictures() calls, so these must stay in front.
  return l.pictures("promo", out.promoPictures) && l.pictures("creatives", out.creatives) && loadAdConfig(l, out) &&
         loadPromotion(l, out) && loadHouseAds(l, out) && loadVersion(l, out);
}

}  // namespace server
