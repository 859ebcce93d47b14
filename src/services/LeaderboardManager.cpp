/*
 * Fills the leaderboard page with the score server's entries. A refresh empties the rows, sends a
 * request and leaves a routine waiting frame by frame for the answer; its text is parsed into
 * records, which fill copies into the label lists, where one index means one row in each list. The
 * status label tells the player how the request stands. The server address helper is shared with
 * the replay and score posting code.
 */
#include "services/LeaderboardManager.h"

#include "engine/GameObject.h"
#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "engine/UI.h"
#include "platform/Platform.h"
#include "screens/UIManagerScript.h"
#include "services/PostURL.h"

namespace velmora {

VELMORA_COMPONENT(LeaderboardManager);
VELMORA_STATIC(LeaderboardManager, leaderboardManager);
VELMORA_LIVE(LeaderboardManager, leaderboardManager, status);
VELMORA_LIVE(LeaderboardManager, leaderboardManager, rowsShown);
VELMORA_LIVE(LeaderboardManager, leaderboardManager, ownRowsShown);
VELMORA_OP(LeaderboardManager, leaderboardManager, callEveryFirstTime);
VELMORA_OP(LeaderboardManager, leaderboardManager, openLeaderboard);
VELMORA_OP(LeaderboardManager, leaderboardManager, backButtonClicked);

namespace {

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks has no first character to cut from, and substr would throw on npos.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Digits alone, and few enough that the later conversion cannot overflow: 9 digits (up to
// 999999999) fit an int, 18 fit a long long. A sign or an empty field is refused, so std::stoi and
// std::stoll have nothing to throw on.
bool digitsOnly(const std::string& s, size_t maxLen) {
  if (s.empty() || s.size() > maxLen) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// At most n characters of UTF-8 text, cut on a character boundary; control characters dropped.
std::string shortName(const std::string& s, int n) {
  std::string out;
  int count = 0;
  for (size_t i = 0; i < s.size() && count < n;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length: é is 0xC3 0xA9, so len is 2 and both bytes count as one
    // character.
    const size_t len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    // A sequence cut short by the end of the text is dropped; i + len then passes the size and
    // ends the loop.
    if (c >= 0x20 && c != 0x7f && i + len <= s.size()) {
      out.append(s, i, len);
      ++count;
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string LeaderboardManager::encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned char so that bytes from 0x80 up still give table indexes from 0 to 15: 0xC3
  // becomes %C3, a blank %20.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~')
      out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string LeaderboardManager::serverBase() {
  return engine::Settings::baseUrl("score_server");
}

void LeaderboardManager::labelsOf(const engine::ComponentConfig& cfg, const char* key,
                                  std::vector<engine::UILabel*>& out) {
  for (engine::GameObject* o : cfg.objects(key)) {
    engine::UILabel* l = o ? o->get<engine::UILabel>() : nullptr;
    if (o && !l) cfg.error(key, "object \"" + o->name() + "\" has no UILabel");
    // A missing object or label still takes its place as null, so that index i stays row i in each
    // list.
    out.push_back(l);
  }
}

bool LeaderboardManager::parseAnswer(const std::string& text, std::vector<Record>& out, std::string& why,
                                     size_t fieldsPerRecord) {
  // A record is five or six fields long: a smaller number counts as 5, a larger one as 6.
  const size_t n = fieldsPerRecord < 6 ? 5 : 6;
  out.clear();
  std::vector<std::string> fields;
  size_t from = 0;
  while (true) {
    const size_t at = text.find('~', from);
    // The piece after the last "~" is pushed before the loop ends, so an end record without a
    // closing "~" is found too.
    fields.push_back(trim(text.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  // With n = 5, "1~Ann~500~2024~1~No_Records" gives six fields: i = 0 reads Ann's record, i = 5
  // meets the end record and returns true. An end record in first place is a good answer with no
  // records.
  for (size_t i = 0; i < fields.size(); i += n) {
    if (fields[i].rfind("No_Records", 0) == 0) return true;
    // Too few fields for a record and no end record: the answer was cut off, so it fails below and
    // the records read so far are given up.
    if (i + n > fields.size()) break;
    Record r;
    if (!digitsOnly(fields[i], 9) || !digitsOnly(fields[i + 2], 18)) {
      why = "record " + std::to_string(i / n + 1) + " has no rank or score";
      return false;
    }
    r.rank = std::stoi(fields[i]);
    r.name = shortName(fields[i + 1], MAX_NAME_CHARS);
    r.score = std::stoll(fields[i + 2]);
    r.date = shortName(fields[i + 3], 10);
    r.own = fields[i + 4] == "1";
    if (n == 6) {
      if (!digitsOnly(fields[i + 5], 18)) {
        why = "record " + std::to_string(i / n + 1) + " has no replay id";
        out.clear();
        return false;
      }
      r.replayId = std::stoll(fields[i + 5]);
    }
    out.push_back(std::move(r));
  }
  why = "the answer has no end record";
  out.clear();
  return false;
}

void LeaderboardManager::configure(const engine::ComponentConfig& cfg) {
  if (engine::GameObject* o = cfg.object("statusLabel")) {
    statusLabel = o->get<engine::UILabel>();
    if (!statusLabel) cfg.error("statusLabel", "object \"" + o->name() + "\" has no UILabel");
  }
  labelsOf(cfg, "rankLabels", rankLabels);
  labelsOf(cfg, "nameLabels", nameLabels);
  labelsOf(cfg, "scoreLabels", scoreLabels);
  ownMarks = cfg.objects("ownMarks");
  if (nameLabels.size() != rankLabels.size() || scoreLabels.size() != rankLabels.size() ||
      ownMarks.size() != rankLabels.size())
    cfg.error("rankLabels", "rankLabels, nameLabels, scoreLabels and ownMarks must have one entry a row");
  rowsToAsk = cfg.integer("rowsToAsk", static_cast<int>(rankLabels.size()));
  if (rowsToAsk < 1 || rowsToAsk > 100) cfg.error("rowsToAsk", "must be 1..100");
}

void LeaderboardManager::awake() { leaderboardManager = this; }

void LeaderboardManager::onDestroy() {
  // Cleared only while it still points here, so that an instance that has since taken the place
  // keeps it.
  if (leaderboardManager == this) leaderboardManager = nullptr;
}

void LeaderboardManager::start() {
  leaderboardManager = this;
  // Room up front for the page's short messages, which show assigns into this string.
  status.reserve(64);
  records.clear();
  fill();
  show("");
}

void LeaderboardManager::update() {
  if (UIManagerScript::currentPage != UIManagerScript::PAGE_LEADERBOARD) return;
  if (UIManagerScript::backKeyReleased()) backButtonClicked();
}

void LeaderboardManager::show(std::string_view text) {
  // Assigned into kept strings: the page's messages allocate nothing.
  status.assign(text);
  if (statusLabel) statusLabel->text.assign(text);
}

// Writes all rows, not just the filled ones: with 10 rows and 3 records, rows 3 to 9 are blanked,
// so nothing of an earlier answer stays. ownMarks is indexed by the number of rank labels, which
// is why configure wants the lists equally long.
void LeaderboardManager::fill() {
  rowsShown = ownRowsShown = 0;
  for (size_t i = 0; i < rankLabels.size(); ++i) {
    const Record* r = i < records.size() ? &records[i] : nullptr;
    if (rankLabels[i]) rankLabels[i]->text = r ? std::to_string(r->rank) : "";
    if (nameLabels[i]) nameLabels[i]->text = r ? r->name : "";
    if (scoreLabels[i]) scoreLabels[i]->text = r ? std::to_string(r->score) : "";
    engine::setActive(ownMarks[i], r && r->own);
    if (r) ++rowsShown;
    if (r && r->own) ++ownRowsShown;
  }
}

void LeaderboardManager::callEveryFirstTime() {
  // Counted up before the early return below, so that an answer still under way is dropped even
  // when no new request follows.
  ++ask_;
  records.clear();
  fill();
  const std::string base = serverBase();
  platform::Http* http = platform::Services::http;
  if (base.empty() || !http) {
    engine::Log::line("leaderboard: no score server set");
    show(NO_SERVER_TEXT);
    return;
  }
  show(LOADING_TEXT);
  // The device's own id, so that the server can say which entries are this device's.
  const std::string device = platform::Services::device ? platform::Services::device->id() : std::string();
  const std::string url = base + PostURL::LEADERBOARD_PATH + "?start_limit=0&end_limit=" + std::to_string(rowsToAsk) +
                          "&device_imei=" + encode(device);
  engine::Routines::start(this, awaitAnswer(http->get(url), ask_));
}

// The request is passed by value: the routine's own copy of the pointer keeps it alive over the
// frames it waits.
engine::Routine LeaderboardManager::awaitAnswer(std::shared_ptr<platform::WebRequest> request, unsigned ask) {
  while (!request->isDone()) co_await engine::NextFrame{};
  // After two quick refreshes ask_ is 2, so the answer to ask 1 ends here and touches neither rows
  // nor status.
  if (ask != ask_) co_return;
  if (!request->error().empty()) {
    engine::Log::line("leaderboard request failed: " + request->error());
    show(ERROR_TEXT);
    co_return;
  }
  std::string why;
  // Parsed into a local list, so that an answer that fails leaves records as it was.
  std::vector<Record> got;
  if (!parseAnswer(request->text(), got, why)) {
    engine::Log::line("leaderboard answer not understood: " + why);
    show(ERROR_TEXT);
    co_return;
  }
  records = std::move(got);
  // The server may send more than the page has rows for; the rest is cut so that records matches
  // what is shown.
  if (records.size() > rankLabels.size()) records.resize(rankLabels.size());
  fill();
  show(records.empty() ? EMPTY_TEXT : "");
}

void LeaderboardManager::openLeaderboard() {
  // Not from under the open score form.
  if (PostURL::postURL && PostURL::postURL->submitting && UIManagerScript::currentPage == UIManagerScript::PAGE_RESULT)
    return;
  // When no page was left for this one, the earlier returnPage is kept and back still has
  // somewhere to go.
  if (const int came = UIManagerScript::openOver(UIManagerScript::PAGE_LEADERBOARD); came != UIManagerScript::PAGE_NONE)
    returnPage = came;
}

void LeaderboardManager::backButtonClicked() { UIManagerScript::leaveTo(UIManagerScript::PAGE_LEADERBOARD, returnPage); }

}  // namespace velmora
