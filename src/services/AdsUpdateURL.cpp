/*
 * Fetches one number per ad placement from a configuration server and stores it in the profile
 * under that placement's key. start() builds the address and launches a routine that waits for the
 * reply, parses it and saves it. A failed request or an unreadable reply leaves the stored value
 * as it was. The live instances share a static list, which serves the trace and the scripted
 * operation.
 */
#include "services/AdsUpdateURL.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "engine/Level.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Settings.h"
#include "platform/Platform.h"
#include "platform/Profile.h"

namespace velmora {

VELMORA_COMPONENT(AdsUpdateURL);
VELMORA_STATIC(AdsUpdateURL, adNetworkId);

namespace {
// Registers a trace field that reads as an array with one value per live instance; setting it is
// refused with an error.
template <class T>
bool traceAll(const char* name, T AdsUpdateURL::*field) {
  engine::Registry::fields()[name] = engine::FieldAccess{
      [field] {
        engine::Json a = engine::Json::array();
        for (const AdsUpdateURL* u : AdsUpdateURL::instances) a.push_back(engine::traceValue(u->*field));
        return a;
      },
      [](const std::string&, std::string& err) {
        err = "one field of six instances cannot be set from a script";
        return false;
      }};
  return true;
}
const bool kTraceUrl = traceAll("AdsUpdateURL.url", &AdsUpdateURL::url);
const bool kTraceType = traceAll("AdsUpdateURL.currUrlType", &AdsUpdateURL::currUrlType);
const bool kRequestAll = engine::Registry::registerOp("AdsUpdateURL.callEveryFirstTime", [] {
  // Loops over a copy, so a change to the list during a request cannot upset the iteration.
  const auto all = AdsUpdateURL::instances;
  for (AdsUpdateURL* u : all) u->callEveryFirstTime();
});

// Shared by all instances, so the missing server is logged once and not once per placement.
bool noServerSaid = false;
const bool kNoServerSaidReset = engine::Registry::registerReset(&noServerSaid);
}  // namespace

std::string AdsUpdateURL::placementUrl(int type) {
  static const char* const kUrls[] = {URL_PAUSE_MAIN_MENU, URL_LIFE_LOST,  URL_IN_GAME,
                                      URL_STORE_MENU,      URL_OTHER_MENU, URL_FLURRY_FULLSCREEN};
  // Guards the table index below. Type 2 gives the server's base address followed by URL_IN_GAME.
  if (type < 0 || type > 5) return "";
  std::string base = engine::Settings::baseUrl("ad_config_server");
  return base.empty() ? std::string() : base + kUrls[type];
}

void AdsUpdateURL::configure(const engine::ComponentConfig& cfg) {
  currUrlType = cfg.integer("currUrlType", currUrlType);
  url = cfg.str("url", url);
}

// Erasing an absent pointer does nothing, so this and onDestroy() can both run.
AdsUpdateURL::~AdsUpdateURL() { std::erase(instances, this); }

void AdsUpdateURL::awake() {
  if (std::find(instances.begin(), instances.end(), this) == instances.end()) instances.push_back(this);
}

void AdsUpdateURL::onDestroy() { std::erase(instances, this); }

void AdsUpdateURL::start() { callEveryFirstTime(); }

void AdsUpdateURL::callEveryFirstTime() {
  // For types 0 to 5 the built address replaces any configured url, even with an empty one when no
  // server is set.
  if (currUrlType >= 0 && currUrlType <= 5) url = placementUrl(currUrlType);
  platform::Http* http = platform::Services::http;
  if (url.empty() || !http) {
    if (!noServerSaid) engine::Log::line("ad configuration: no ad configuration server set (setting ad_config_server)");
    noServerSaid = true;
    return;
  }
  engine::Routines::start(this, WaitForRequest(http->get(url)));
}

// " -42 " gives -42, while "12a", "+" and a blank body give false. out is written only on success.
bool AdsUpdateURL::parseValue(const std::string& body, int& out) {
  size_t i = 0, n = body.size();
  auto space = [&body](size_t k) { return std::isspace(static_cast<unsigned char>(body[k])) != 0; };
  while (i < n && space(i)) ++i;
  while (n > i && space(n - 1)) --n;
  bool negative = false;
  if (i < n && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
  if (i >= n) return false;
  long long v = 0;
  for (; i < n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(body[i]))) return false;
    v = v * 10 + (body[i] - '0');
    // Stops before v can overflow, yet lets 2147483648 through, since "-2147483648" is a valid
    // int. The range check after the sign rejects it when positive.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = static_cast<int>(v);
  return true;
}

// The request is taken by value, so the routine's own frame keeps it alive across the wait and the
// reference in done stays valid.
engine::Routine AdsUpdateURL::WaitForRequest(std::shared_ptr<platform::WebRequest> request) {
  auto done = [&request] { return request->isDone(); };
  co_await engine::WaitUntil(done);
  if (!request->error().empty()) {
    engine::Log::line(request->error());
    co_return;
  }
  // currUrlType may have changed during the wait, and it indexes the key array next.
  if (currUrlType < 0 || currUrlType > 5) co_return;
  const std::string& key = adNetworkId[static_cast<size_t>(currUrlType)];
  // The answer goes to the log, cut short: a server's page of garbage is no log line.
  const std::string& body = request->text();
  engine::Log::line(key + " " + (body.size() > 200 ? body.substr(0, 200) + "..." : body));
  int value = 0;
  if (parseValue(body, value)) platform::Profile::SetInt(key, value);
}

}  // namespace velmora
