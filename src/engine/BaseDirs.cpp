/*
 * Builds the path of the game's directory from an environment variable or, failing that, the home
 * directory. It only composes the text and creates nothing on disk.
 */
#include "engine/BaseDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace engine::base_dirs {

namespace {

bool absolute(const char* p) { return p && p[0] == '/'; }

std::string home() {
  const char* h = std::getenv("HOME");
  if (absolute(h)) return h;
  // No usable HOME: the password database's home directory is the user's own.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed limit to report; 16384 bytes then serve.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return "";
  // pw_dir points into buffer, so the path is copied into the returned string before buffer goes.
  return absolute(found->pw_dir) ? found->pw_dir : "";
}

}  // namespace

std::string gameDir(const char* variable, const char* underHome, std::string& error) {
  error.clear();
  const char* x = std::getenv(variable);
  if (absolute(x)) return std::string(x) + "/velmora";
  const std::string h = home();
  if (h.empty()) {
    error = std::string("neither ") + variable + " nor HOME names an absolute directory (and the user has no home " +
            "directory in the password database); set one of them";
    return "";
  }
  return h + "/" + underHome + "/velmora";
}

}  // namespace engine::base_dirs
