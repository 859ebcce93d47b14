/*
 * Fills a Settings from the command line and an optional file of `key = value` lines, both driven
 * by the one table in keys(). A table entry pairs an option's name and usage text with a setter,
 * which stores the value and returns "" or returns the reason it was refused; the caller puts the
 * file and line, or the option, in front. readSettings() scans the arguments first, then applies
 * the file, then the arguments, so the command line wins. settingsUsage() prints the same table.
 */
#include "server/Settings.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

namespace server {

namespace {

using Setter = std::function<std::string(Settings&, const std::string&)>;

struct Key {
  const char* name;
  const char* value;  // how the value is shown in the usage
  const char* help;
  Setter set;
};

// Takes any text, an empty value included, so an option can be set back to empty.
Setter text(std::string Settings::*field) {
  return [field](Settings& s, const std::string& v) {
    s.*field = v;
    return std::string();
  };
}

Setter integer(int Settings::*field, long min, long max) {
  return [=](Settings& s, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    // An empty value needs its own test: strtol reads "" as 0 and stops at the end, which would
    // pass as a number. "80x" leaves end at the x, and a number too large for long sets errno,
    // cleared above because strtol does not reset it. The bounds must fit an int for the cast
    // below.
    if (v.empty() || *end || errno || n < min || n > max)
      return "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    s.*field = static_cast<int>(n);
    return std::string();
  };
}

Setter decimal(double Settings::*field, double min, double max) {
  return [=](Settings& s, const std::string& v) {
    char* end = nullptr;
    const double n = std::strtod(v.c_str(), &end);
    // Written as a negated "in range" so that "nan", which strtod accepts, is refused: comparisons
    // with it are false.
    if (v.empty() || *end || !(n >= min && n <= max))
      return "must be a number from " + std::to_string(static_cast<long>(min)) + " to " +
             std::to_string(static_cast<long>(max));
    s.*field = n;
    return std::string();
  };
}

// Built once, on first use, and not changed afterwards, so the pointers findKey() returns stay
// valid. A new option needs only an entry here to work on the command line, in the file and in the
// usage, where entries appear in this order.
const std::vector<Key>& keys() {
  static const std::vector<Key> k = {
      {"data", "DIR", "served files and settings; the SQLite scores file is DIR/scores.db", text(&Settings::data)},
      {"port", "N", "port to listen on (default 8080; 0 picks a free one)", integer(&Settings::port, 0, 65535)},
      {"bind", "ADDRESS", "address to listen on (default 127.0.0.1)", text(&Settings::bind)},
      {"database", "URL", "keep scores in PostgreSQL (postgresql://...) instead of SQLite", text(&Settings::database)},
      {"store-connections", "N",
       "score store connections (PostgreSQL; SQLite: readers) per server: leaderboard reads served at "
       "once (default 4)",
       integer(&Settings::storeConnections, 1, 256)},
      {"public-url", "URL",
       "base address of this server as players reach it, put in front of the promotion picture "
       "(default: http://BIND:PORT; never taken from a request)",
       text(&Settings::publicUrl)},
      {"analytics-file", "FILE", "where analytics batches are appended (default DIR/analytics.ndjson)",
       text(&Settings::analyticsFile)},
      {"workers", "N", "threads that answer requests (default 0: two per CPU, at least 4)",
       integer(&Settings::workers, 0, 1024)},
      {"max-connections", "N", "connections held open at once (default 2048)",
       integer(&Settings::maxConnections, 16, 1000000)},
      {"request-timeout", "SECONDS", "time for a whole request, head and body (default 10)",
       decimal(&Settings::requestTimeout, 1, 3600)},
      {"idle-timeout", "SECONDS", "time a kept-alive connection waits for its next request (default 5)",
       decimal(&Settings::idleTimeout, 1, 3600)},
      {"post-rate", "N", "score posts a second per client address, 0 for no limit (default 5)",
       decimal(&Settings::postRate, 0, 1000000)},
      {"post-burst", "N", "score posts a client address may make at once (default 30)",
       decimal(&Settings::postBurst, 1, 1000000)},
      {"analytics-rate", "N", "analytics batches a second per client address, 0 for no limit (default 5)",
       decimal(&Settings::analyticsRate, 0, 1000000)},
      {"analytics-burst", "N", "analytics batches a client address may send at once (default 30)",
       decimal(&Settings::analyticsBurst, 1, 1000000)},
      {"log-format", "text|json", "one line a request as text (default) or as a JSON object",
       [](Settings& s, const std::string& v) {
         if (v != "text" && v != "json") return std::string("must be text or json");
         s.logFormat = v;
         return std::string();
       }},
      {"trusted-proxy", "ADDRESS",
       "the reverse proxy's address: requests from it are counted and logged by the last address of "
       "X-Forwarded-For",
       text(&Settings::trustedProxy)},
      {"board", "all|verified",
       "the leaderboard lists every posted score (all, the default) or verified runs only",
       [](Settings& s, const std::string& v) {
         if (v != "all" && v != "verified") return std::string("must be all or verified");
         s.board = v;
         return std::string();
       }},
      {"verify-workers", "N", "replays played at once (default 2)", integer(&Settings::verifyWorkers, 1, 64)},
      {"game-data", "DIR",
       "the game data replays are played on (default: VELMORA_DATA, else ../share/velmora beside the "
       "program, else the build's data/)",
       text(&Settings::gameData)},
      {"daily-days", "N",
       "days whose boards of daily runs are kept whole; an older day keeps only its top 100 (default 30)",
       integer(&Settings::dailyDays, 2, 100000)},
  };
  return k;
}

// Names match exactly, case included. "config" is not in the table, so a settings file cannot name
// another file.
const Key* findKey(const std::string& name) {
  for (const Key& k : keys())
    if (name == k.name) return &k;
  return nullptr;
}

// '\r' is stripped because getline leaves it on lines with Windows endings. For " a b\r" the first
// kept character is at 1 and the last at 3, giving the three characters "a b".
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// Values are stored as the lines are read, so a failure leaves `out` partly filled, and a key
// given twice keeps its later value.
bool readFile(const std::string& path, Settings& out, std::string& error) {
  // A folder opens like a file and reads as nothing: it would start the server on defaults.
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    error = path + ": cannot be read (not a file)";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    // An editor's byte-order mark is not part of the first key.
    if (lineNo == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    const std::string where = path + ":" + std::to_string(lineNo) + ": ";
    // Cut before the line is split, so a '#' starts a comment anywhere and no value can hold one.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    // Only the first '=' splits the line, so a value may contain more: `database = a?b=c` gives
    // "a?b=c".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error = where + "expected key = value";
      return false;
    }
    const std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    const Key* k = findKey(name);
    if (!k) {
      error = where + "unknown key \"" + name + "\"";
      return false;
    }
    if (const std::string bad = k->set(out, value); !bad.empty()) {
      error = where + name + ": " + bad;
      return false;
    }
  }
  // The loop ends in the same way at the end of the file and on a read error; bad() tells them
  // apart.
  if (in.bad()) {  // a read that failed part way would start on half the settings
    error = path + ": cannot be read past line " + std::to_string(lineNo);
    return false;
  }
  return true;
}

}  // namespace

bool readSettings(const std::vector<std::string>& args, Settings& out, std::string& error,
                  const std::string& defaultData) {
  std::vector<std::pair<const Key*, std::string>> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Returns true at once, before the file is read or a data folder is required, so the caller
    // must look at out.help before using the rest.
    if (a == "--help" || a == "-h") {
      out.help = true;
      return true;
    }
    const Key* k = a.starts_with("--") ? findKey(a.substr(2)) : nullptr;
    if (!k && a != "--config") {
      error = "unknown option " + a;
      return false;
    }
    // The next argument is taken as the value whatever it looks like: in `--port --help`, "--help"
    // is the port's value and is refused as a number.
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    if (!k) out.config = args[++i];
    else given.emplace_back(k, args[++i]);
  }
  if (!out.config.empty() && !readFile(out.config, out, error)) return false;
  // Applied after the file and in the order given: with `port = 9000` in the file and `--port 80`
  // here the port is 80, and of a repeated option the last one wins.
  for (const auto& [k, value] : given) {
    if (const std::string bad = k->set(out, value); !bad.empty()) {
      error = std::string("--") + k->name + ": " + bad;
      return false;
    }
  }
  if (out.data.empty()) out.data = defaultData;
  if (out.data.empty()) {
    error = "--data DIR is required";
    return false;
  }
  while (out.publicUrl.size() > 1 && out.publicUrl.back() == '/') out.publicUrl.pop_back();
  return true;
}

std::string settingsUsage() {
  std::string u = "usage: velmora-server [--data DIR] [--config FILE] [--OPTION VALUE ...]\n";
  u += "  --config FILE  settings as `key = value` lines (the option names below without \"--\");\n"
       "                 an option on the command line wins over the file\n";
  for (const Key& k : keys()) {
    std::string left = std::string("  --") + k.name + " " + k.value;
    // Help texts start at column 26. "  --port N" is 10 characters and gets 16 spaces; "
    // --request-timeout SECONDS" is 27, so its help goes on a line of its own. Testing for less
    // than 26 leaves at least one space between the two.
    if (left.size() < 26) left.resize(26, ' ');
    else left += "\n" + std::string(26, ' ');
    u += left + k.help + "\n";
  }
  // These options are written by hand because they are not in keys(); readSettings() itself would
  // answer --verify-replay with "unknown option".
  u += "  --verify-replay DIR     (internal) play one replay from standard input on the game data DIR\n"
       "                          and print its verdict: how the server plays each replay in a process\n"
       "                          of its own; not for the command line or the settings file\n"
       "  --help, -h              print this help and exit\n"
       "The analytics key is read from the environment variable VELMORA_ANALYTICS_KEY; without it\n"
       "analytics batches are refused. SIGINT, SIGTERM and SIGHUP stop the server cleanly.\n"
       "\n"
       "Files:\n"
       "  DIR/ad_config.json, DIR/promotion.json, DIR/house_ads.json, DIR/version.json  what is served;\n"
       "                    a broken file stops the start with its name and entry\n"
       "  DIR/promo/, DIR/creatives/  the pictures served by name\n"
       "  DIR/scores.db     the scores (SQLite) when --database is not given\n"
       "  DIR/analytics.ndjson  the analytics batches when --analytics-file is not given\n"
       "\n"
       "Environment:\n"
       "  VELMORA_ANALYTICS_KEY  the key analytics batches must carry in X-Analytics-Key\n"
       "  VELMORA_SERVER_DATA  the data folder when --data is not given (else ../share/velmora-server\n"
       "                    beside the program, else the source tree's data/server)\n";
  return u;
}

int machineWorkers() {
  cpu_set_t set;
  int cpus = 0;
  // Counts the CPUs this process may run on, which can be fewer than the machine has. If the call
  // fails, the next line asks the standard library, which may answer 0.
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  // One CPU, or an unknown count of 0, gives 4 workers; eight CPUs give 16.
  return std::max(4, 2 * cpus);
}

}  // namespace server
