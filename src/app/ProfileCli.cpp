/*
 * Prints, changes or erases a saved profile from the command line. The first word picks the
 * handler, which opens the store itself and returns a status: 0 for done, 1 when the work failed
 * or was declined, 2 for a wrong command line. Arguments are checked before the store is opened,
 * so a usage error leaves the profile untouched.
 */
#include "app/ProfileCli.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "platform/sqlite/SqliteProfileStore.h"
#include "runner/PlayerController.h"

namespace app {

namespace {

constexpr const char* kUsage =
    "usage: velmora profile dump\n"
    "       velmora profile set [--string] KEY VALUE\n"
    "       velmora profile reset [--yes]\n";

// Returns 2 so that a caller can report the problem and leave in one statement.
int usage(std::ostream& err, const std::string& path, const std::string& problem) {
  err << "velmora profile: " << problem << "\n"
      << kUsage << "profile file: " << path << " (choose another with --profile PATH)\n";
  return 2;
}

// A message is printed whether or not a store came back, so callers must judge by the pointer
// alone.
std::unique_ptr<platform::SqliteProfileStore> openStore(const std::string& path, std::ostream& err) {
  std::string message;
  auto store = platform::SqliteProfileStore::open(path, message);
  if (!message.empty()) err << message << "\n";
  return store;
}

// Accepts an optional minus and at least one digit: "-12" passes, while "", "-", "+5" and "1.5" do
// not. Length is not limited here; the range is left to parseInt32.
bool isDecimal(const std::string& s) {
  size_t digits = s.size() - (!s.empty() && s[0] == '-' ? 1 : 0);
  return digits > 0 && std::all_of(s.end() - static_cast<std::ptrdiff_t>(digits), s.end(),
                                   [](unsigned char ch) { return std::isdigit(ch) != 0; });
}

std::optional<int> parseInt32(const std::string& s) {
  int value = 0;
  // from_chars reports overflow through ec and stops at the first character it cannot use, so both
  // are tested: "2147483648" gives nullopt, "-2147483648" is still a value.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

int dump(const std::string& path, std::ostream& out, std::ostream& err) {
  // Looking must not create a profile that was never there.
  nlohmann::json doc = nlohmann::json::object();
  // symlink_status looks at the link itself, so a dangling link still goes to openStore and can be
  // reported; a path with nothing there prints an empty object.
  if (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    auto store = openStore(path, err);
    if (!store) return 1;
    for (const auto& e : store->all())
      doc[e.key] = e.isInt ? nlohmann::json(e.intValue) : nlohmann::json(e.stringValue);
    // These go to err so that out holds nothing but the JSON, and they leave the status at 0.
    for (const std::string& problem : store->problems()) err << "velmora profile: " << problem << "\n";
  }
  // Strings written by other tools may not be valid UTF-8; show them rather than fail.
  out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return 0;
}

int set(const std::vector<std::string>& args, const std::string& path, std::ostream& out, std::ostream& err) {
  bool forceString = false, flagsDone = false;
  std::vector<std::string> words;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!flagsDone && a == "--") {
      flagsDone = true;
    } else if (!flagsDone && a == "--string") {
      // Only before "--" is this a flag; after it, the same text is an ordinary word.
      forceString = true;
    } else if (!flagsDone && a.size() > 1 && a[0] == '-' && !isDecimal(a)) {
      // isDecimal lets negative numbers through, so "-5" needs no "--" in front, and a lone "-"
      // counts as a word too.
      return usage(err, path, "unknown option '" + a + "' for set (use -- before a value that starts with -)");
    } else {
      words.push_back(a);
    }
  }
  if (words.size() != 2) return usage(err, path, "set takes a KEY and a VALUE");
  const std::string& key = words[0];
  const std::string& value = words[1];
  if (key.empty()) return usage(err, path, "the KEY must not be empty");

  std::optional<int> number;
  // Digits alone decide the type: "007" is stored as the integer 7, and --string keeps it as text.
  if (!forceString && isDecimal(value)) {
    number = parseInt32(value);
    // Storing a mistyped number as text would silently zero the key for the game.
    if (!number)
      return usage(err, path, "'" + value + "' is outside the 32-bit integer range (use --string to store it as text)");
  }
  auto store = openStore(path, err);
  if (!store) return 1;
  {
    // On a profile the game never started, its first start would write the first-run values
    // over this one: they are written first, in the same transaction.
    platform::ProfileStore* saved = platform::Services::profile;
    // SetPlayerProfile is handed no store, so the shared pointer leads to this one during the
    // batch and is put back afterwards.
    platform::Services::profile = store.get();
    store->beginBatch();
    // This must come before the requested write, so that the user's value wins when both touch the
    // same key.
    if (store->getInt("SetPlayerProfile") == 0) velmora::PlayerController::SetPlayerProfile();
    if (number) {
      store->setInt(key, *number);
    } else {
      store->setString(key, value);
    }
    store->endBatch();
    platform::Services::profile = saved;
  }
  // Asked after endBatch, so that a failure to commit is caught as well as a failed write.
  if (!store->lastError().empty()) {
    err << "velmora profile: writing " << key << " to " << path << " failed, nothing was changed: " << store->lastError()
        << "\n";
    return 1;
  }
  // Reads the value back; hasKey keeps a missing key from passing as a stored 0 or empty text.
  bool stored = number ? store->hasKey(key) && store->getInt(key) == *number
                       : store->hasKey(key) && store->getString(key) == value;
  if (!stored) {
    err << "velmora profile: writing " << key << " to " << path << " failed\n";
    return 1;
  }
  // JSON form shows the stored type: the number prints as 5, the text as "5".
  out << key << " = "
      << (number ? nlohmann::json(*number) : nlohmann::json(value))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
      << "\n";
  return 0;
}

std::string trimmedLower(std::string s) {
  auto notSpace = [](unsigned char ch) { return std::isspace(ch) == 0; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  // base() of the reverse iterator points just past the last non-space character, so only the
  // trailing blanks go.
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}

int reset(const std::vector<std::string>& args, const std::string& path, std::istream& in, std::ostream& out,
          std::ostream& err) {
  bool yes = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--yes") {
      yes = true;
    } else {
      return usage(err, path, "unexpected '" + args[i] + "' for reset");
    }
  }
  if (!yes) {
    out << "Erase every value in the profile at " << path << "? [y/N] " << std::flush;
    std::string answer;
    // End of input counts as an empty answer, which declines.
    if (!std::getline(in, answer)) answer.clear();
    answer = trimmedLower(answer);
    if (answer != "y" && answer != "yes") {
      out << "Nothing was erased.\n";
      return 1;
    }
  }
  auto store = openStore(path, err);
  if (!store) return 1;
  // Counted before clearing, since the closing message needs the old number.
  size_t count = store->all().size();
  store->clearAll();
  // Success is judged by listing the store again: anything left means the erasing failed.
  if (!store->all().empty()) {
    err << "velmora profile: erasing " << path << " failed\n";
    return 1;
  }
  out << "Erased " << count << (count == 1 ? " value" : " values") << " from " << path << ".\n";
  return 0;
}

}  // namespace

// The handlers get args whole, command word included, which is why their loops start at 1.
int runProfileCommand(const std::vector<std::string>& args, const std::string& profilePath, std::istream& in,
                      std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage(err, profilePath, "missing command");
  const std::string& command = args[0];
  if (command == "dump") {
    if (args.size() != 1) return usage(err, profilePath, "dump takes no arguments");
    return dump(profilePath, out, err);
  }
  if (command == "set") return set(args, profilePath, out, err);
  if (command == "reset") return reset(args, profilePath, in, out, err);
  return usage(err, profilePath, "unknown command '" + command + "'");
}

}  // namespace app
