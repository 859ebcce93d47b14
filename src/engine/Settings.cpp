/*
 * Keeps the program's settings in one process-wide map from key to value, help text, secrecy and
 * range. load() fills it from the defaults, which fix each key's type and range; after that the
 * user file and set() only replace the values of keys already there, and both do so through
 * assign(). override() splits its argument and hands it to set(). It has to run after load(),
 * which empties the map first. The readers report no errors: an unknown key yields an empty, zero
 * or false result.
 */
#include "engine/Settings.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/BaseDirs.h"
#include "engine/DataLimits.h"
#include "engine/TextFile.h"

namespace engine {

using Json = nlohmann::json;

// A function-local static is built on first use, so other static initialisers may reach the
// settings in whatever order they run.
std::map<std::string, Settings::Entry>& Settings::table() {
  static std::map<std::string, Entry> t;
  return t;
}

// Until the next load() every key is unknown, so set() fails and the readers give their fallback
// results.
void Settings::resetStatics() { table().clear(); }

std::string Settings::userFilePath() {
  // No home at all: no player's file to read, rather than one in the working directory.
  std::string error;
  // The reason in `error` is dropped: an empty path makes load() stop after the defaults and still
  // succeed.
  const std::string dir = base_dirs::gameDir("XDG_CONFIG_HOME", ".config", error);
  return dir.empty() ? "" : dir + "/settings.json";
}

// Names the type a setting expects. Strings are the fall-through, which holds because load()
// refuses null, object and array defaults.
static const char* typeName(const Json& v) {
  if (v.is_boolean()) return "true or false";
  if (v.is_number()) return "a number";
  return "a string";
}

namespace {
// Stream formatting keeps messages short: 0.5 prints as "0.5", where std::to_string would give
// "0.500000".
std::string shown(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
}  // namespace

// The value already held decides the type, and integers and fractions count as the same one, so
// 1.5 may replace 2. On failure `e` is left as it was.
bool Settings::assign(Entry& e, const std::string& key, const Json& v, std::string& err) {
  bool ok = (e.value.is_boolean() && v.is_boolean()) || (e.value.is_number() && v.is_number()) ||
            (e.value.is_string() && v.is_string());
  if (!ok) {
    err = "setting \"" + key + "\": expected " + typeName(e.value);
    return false;
  }
  if (v.is_number()) {
    const double d = v.get<double>();
    // The finite check is needed because NaN compares false with both bounds and would otherwise
    // pass.
    if (!std::isfinite(d) || d < e.min || d > e.max) {
      err = "setting \"" + key + "\": " + (std::isfinite(d) ? shown(d) : std::string("a value that is not a number")) +
            " is outside its range " + shown(e.min) + " to " + shown(e.max);
      return false;
    }
  }
  e.value = v;
  return true;
}

bool Settings::load(const std::string& dataDir, const std::string& userFile, std::string& err) {
  table().clear();
  std::string defaults = dataDir + "/settings.json";
  std::string text, why;
  if (readTextFile(defaults, text, why) != ReadResult::Ok) {
    // A system failure is cut to its first words, while other reasons, such as being too large,
    // are kept whole. Missing defaults are an error here, unlike a missing user file.
    err = defaults + ": " + (why.rfind("cannot be read", 0) == 0 ? std::string("cannot be read") : why);
    return false;
  }
  Json d;
  if (!parseJson(text, d, why)) {
    err = defaults + ": " + why;
    return false;
  }
  if (!d.is_object()) {
    err = defaults + ": expected {key: {value, help, secret}}";
    return false;
  }
  for (auto it = d.begin(); it != d.end(); ++it) {
    const Json& e = it.value();
    // Only booleans, numbers and strings get through, which typeName() and set() rely on.
    if (!e.is_object() || !e.contains("value") || e["value"].is_null() || e["value"].is_object() || e["value"].is_array()) {
      err = defaults + ": " + it.key() + ": expected {\"value\": ..., \"help\": \"...\"}";
      return false;
    }
    Entry en;
    en.value = e["value"];
    en.help = e.value("help", "");
    en.secret = e.value("secret", false);
    if (en.value.is_number()) {
      // A number's range is part of its description, and its default lies within it.
      const Json& lo = e.contains("min") ? e["min"] : Json();
      const Json& hi = e.contains("max") ? e["max"] : Json();
      // An absent bound is a null Json, which is not a number, so leaving out either one is
      // refused here too.
      if (!lo.is_number() || !hi.is_number() || lo.get<double>() > hi.get<double>()) {
        err = defaults + ": " + it.key() + ": a number needs its range, \"min\" and \"max\"";
        return false;
      }
      en.min = lo.get<double>();
      en.max = hi.get<double>();
      // Assigning the default to a copy runs the same range check as later values. A default of 12
      // with range 0 to 10 gives "the default of setting "x": 12 is outside its range 0 to 10".
      Entry probe = en;
      if (!assign(probe, it.key(), en.value, err)) {
        err = defaults + ": the default of " + err;
        return false;
      }
    }
    table()[it.key()] = en;
  }
  if (userFile.empty()) return true;
  std::string userText;
  switch (readTextFile(userFile, userText, why)) {
    case ReadResult::Missing: return true;  // no user file: defaults hold
    case ReadResult::Failed: err = userFile + ": " + why; return false;
    case ReadResult::Ok: break;
  }
  Json u;
  if (!parseJson(userText, u, why)) {
    err = userFile + ": " + why;
    return false;
  }
  if (!u.is_object()) {
    err = userFile + ": expected {\"key\": value, ...}";
    return false;
  }
  // User entries are bare values checked against the default's entry, so they cannot alter a
  // range, help text or secrecy.
  for (auto it = u.begin(); it != u.end(); ++it) {
    auto t = table().find(it.key());
    if (t == table().end()) {
      err = userFile + ": unknown setting \"" + it.key() + "\"";
      return false;
    }
    if (!assign(t->second, it.key(), it.value(), err)) {
      err = userFile + ": " + err;
      return false;
    }
  }
  return true;
}

// Text is read according to the type the setting now holds: "1" becomes true for a boolean, 1 for
// a number and stays "1" for a string.
bool Settings::set(const std::string& key, const std::string& value, std::string& err) {
  auto t = table().find(key);
  if (t == table().end()) {
    err = "unknown setting \"" + key + "\"";
    return false;
  }
  Json v;
  const Json& cur = t->second.value;
  if (cur.is_boolean()) {
    if (value == "true" || value == "1") v = true;
    else if (value == "false" || value == "0") v = false;
    else {
      err = "setting \"" + key + "\": expected true or false";
      return false;
    }
  } else if (cur.is_number()) {
    try {
      size_t pos = 0;
      double d = std::stod(value, &pos);
      // std::stod stops at the first character it cannot use, so "12abc" ends at position 2 of 5
      // and is refused. "nan" parses, and assign() turns it down.
      if (pos != value.size()) throw std::invalid_argument("trailing");
      // Stored as a double even if the default was an integer, so after setting "3" str() gives
      // "3.0".
      v = d;
    } catch (const std::exception&) {
      err = "setting \"" + key + "\": expected a number";
      return false;
    }
  } else {
    v = value;
  }
  return assign(t->second, key, v, err);
}

// Splits at the first '=', so "a=b=c" sets a to "b=c". An empty key is refused, an empty value is
// passed on.
bool Settings::override(const std::string& kv, std::string& err) {
  size_t eq = kv.find('=');
  if (eq == std::string::npos || eq == 0) {
    err = "--setting expects KEY=VALUE, got \"" + kv + "\"";
    return false;
  }
  return set(kv.substr(0, eq), kv.substr(eq + 1), err);
}

std::string Settings::str(const std::string& key) {
  auto t = table().find(key);
  if (t == table().end()) return "";
  const Json& v = t->second.value;
  if (v.is_string()) return v.get<std::string>();
  // Numbers and booleans come back as their JSON text.
  return v.dump();
}

std::string Settings::baseUrl(const std::string& key) {
  std::string base = str(key);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// The view points into the table, so it must not be kept across a change to this setting, load()
// or resetStatics().
std::string_view Settings::text(const std::string& key) {
  auto t = table().find(key);
  if (t == table().end() || !t->second.value.is_string()) return {};
  return t->second.value.get_ref<const std::string&>();
}

// A result of 0 may also mean an unknown key or a setting that is not a number.
double Settings::num(const std::string& key) {
  auto t = table().find(key);
  if (t == table().end() || !t->second.value.is_number()) return 0;
  return t->second.value.get<double>();
}

bool Settings::flag(const std::string& key) {
  auto t = table().find(key);
  return t != table().end() && t->second.value.is_boolean() && t->second.value.get<bool>();
}

bool Settings::isSecret(const std::string& key) {
  auto t = table().find(key);
  return t != table().end() && t->second.secret;
}

std::vector<std::string> Settings::keys() {
  std::vector<std::string> k;
  for (auto& [n, e] : table()) k.push_back(n);
  return k;
}

std::string Settings::describe() {
  std::string s;
  for (auto& [n, e] : table()) {
    // Only an empty secret string shows as unset; a secret number or boolean is masked whatever it
    // holds.
    std::string v = e.secret ? (e.value.is_string() && e.value.get<std::string>().empty() ? "(unset)" : "(secret)")
                             : (e.value.is_string() ? e.value.get<std::string>() : e.value.dump());
    s += n + " = " + v + "\n";
  }
  return s;
}

}  // namespace engine
