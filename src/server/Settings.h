#pragma once
// velmora-server's settings: from the command line, from a file named by --config, or both.
// The file holds one `key = value` a line, `#` starts a comment, and the keys are the long
// option names without their leading "--"; an option given on the command line wins over the
// file. An unknown key or a bad value stops the start with the file and line named.
#include <string>
#include <vector>

namespace server {

struct Settings {
  std::string data;
  int port = 8080;
  std::string bind = "127.0.0.1";
  std::string database;
  int storeConnections = 4;  // score store connections (PostgreSQL) or readers (SQLite)
  std::string publicUrl;
  std::string analyticsFile;
  int workers = 0;  // 0: by the machine
  int maxConnections = 2048;
  double requestTimeout = 10;  // seconds for a whole request, head and body
  double idleTimeout = 5;      // seconds a kept-alive connection may wait for its next request
  double postRate = 5, postBurst = 30;            // score posts a client address may make
  double analyticsRate = 5, analyticsBurst = 30;  // analytics batches likewise
  std::string logFormat = "text";
  std::string trustedProxy;  // peer whose X-Forwarded-For names the client
  std::string board = "all";  // the leaderboard: every posted score, or "verified" runs only
  int verifyWorkers = 2;       // replays played at once
  std::string gameData;        // the game data replays are played on; empty: found beside the program
  int dailyDays = 30;          // days whose daily boards are kept whole
  std::string config;
  bool help = false;
};

// Reads the options after the program's name; false with a message naming the option, or the
// file and line, at fault.
// `defaultData` stands in for --data when neither the command line nor the file names it.
bool readSettings(const std::vector<std::string>& args, Settings& out, std::string& error,
                  const std::string& defaultData = "");

// The usage text, one line an option.
std::string settingsUsage();

// The worker count when none is set: what the machine (its CPUs this process may use) affords.
int machineWorkers();

}  // namespace server
