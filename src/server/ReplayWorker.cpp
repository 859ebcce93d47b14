// The worker role of velmora-server: one replay on standard input, played by the game's own
// simulation (linked into this program), its verdict on standard output. Read with the
// server's limits first, so that a replay over them is refused before a step is played.
#include <iostream>
#include <iterator>
#include <string>

#include "app/ReplayPlay.h"
#include "server/ReplayServer.h"

namespace server {

int verifyWorkerMain(const std::string& gameDataDir, const ReplayCaps& caps) {
  std::string bytes;
  char buf[4096];
  while (std::cin.read(buf, sizeof buf) || std::cin.gcount() > 0) {
    bytes.append(buf, static_cast<size_t>(std::cin.gcount()));
    if (bytes.size() > caps.maxBytes) break;
  }
  app::replay::Limits limits;
  limits.maxBytes = caps.maxBytes;
  limits.maxFrames = caps.maxFrames;
  limits.maxPerSecond = caps.maxPerSecond;
  const app::replay::Verdict v = app::replay::verifyBytes(bytes, gameDataDir, limits);
  std::cout << app::replay::verdictJson(v) << std::endl;
  return 0;
}

}  // namespace server
