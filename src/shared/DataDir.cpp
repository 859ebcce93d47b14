/*
 * Tries one source after another and takes the first that yields a folder, without throwing when a
 * path cannot be read.
 */
#include "shared/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace shared {

std::string programDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string defaultDataDir(const char* envVar, const char* name, const std::string& buildTreeDir) {
  if (const char* v = std::getenv(envVar); v && *v) return v;
  const std::string dir = programDir();
  if (!dir.empty()) {
    // /opt/x/bin/prog gives the program folder /opt/x/bin and the parent /opt/x, so
    // /opt/x/share/name is tried before /opt/x/share/games/name.
    const std::filesystem::path share = std::filesystem::path(dir).parent_path() / "share";
    for (const std::filesystem::path& installed : {share / name, share / "games" / name}) {
      std::error_code ec;
      if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal().string();
    }
  }
  return buildTreeDir;
}

}  // namespace shared
