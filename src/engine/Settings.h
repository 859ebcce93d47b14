#pragma once
// The build's settings: defaults in data/settings.json, overridden by
// $XDG_CONFIG_HOME/velmora/settings.json, then by --setting KEY=VALUE. Unknown keys, values of
// the wrong type and numbers outside the setting's range ("min", "max" in the defaults) are
// errors naming the key. Secret values are never logged.
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Settings {
 public:
  // Loads defaults and the user file; false with a message on any problem.
  static bool load(const std::string& dataDir, const std::string& userFile, std::string& err);
  static bool override(const std::string& keyEqualsValue, std::string& err);
  static bool set(const std::string& key, const std::string& value, std::string& err);
  static std::string str(const std::string& key);
  // A server address setting without its trailing slashes, so a path can follow it.
  static std::string baseUrl(const std::string& key);
  // A text setting's value without a copy ("" for unknown keys and other types).
  static std::string_view text(const std::string& key);
  static double num(const std::string& key);
  static bool flag(const std::string& key);
  static bool isSecret(const std::string& key);
  static std::vector<std::string> keys();
  // "key = value" lines with secrets masked, for diagnostics.
  static std::string describe();
  static std::string userFilePath();  // $XDG_CONFIG_HOME/velmora/settings.json or ~/.config/...
  static void resetStatics();

 private:
  struct Entry {
    nlohmann::json value;
    std::string help;
    bool secret = false;
    double min = 0, max = 0;  // numbers only: the range every value must fall in
  };
  static std::map<std::string, Entry>& table();
  static bool assign(Entry& e, const std::string& key, const nlohmann::json& v, std::string& err);
};

}  // namespace engine
