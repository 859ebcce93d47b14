#include "platform/LocalServices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <random>
#include <thread>

#include "engine/Log.h"

extern char** environ;

namespace platform {

bool ProfileDeviceId::wellFormed(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')) return false;
  return true;
}

std::string ProfileDeviceId::id() {
  if (!cached_.empty()) return cached_;
  std::string stored = store_ ? store_->getString(kKey) : std::string();
  if (!wellFormed(stored)) {
    std::random_device rd;
    static const char* const hex = "0123456789abcdef";
    stored.clear();
    for (int i = 0; i < 32; ++i) stored += hex[rd() & 15];
    if (store_) store_->setString(kKey, stored);
  }
  cached_ = stored;
  return cached_;
}

std::string XdgLinkOpener::refusal(const std::string& url) {
  if (url.empty()) return "empty address";
  if (url.size() > kMaxLength) return "address longer than " + std::to_string(kMaxLength) + " characters";
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool http = lower.rfind("http://", 0) == 0, https = lower.rfind("https://", 0) == 0;
  if (!http && !https) return "only http and https addresses are opened";
  if (url.size() <= (https ? 8u : 7u)) return "address without a host";
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return "address with spaces or control characters";
  return "";
}

void XdgLinkOpener::open(const std::string& url) {
  const std::string why = refusal(url);
  if (!why.empty()) {
    // The address itself may be garbage; a bounded, printable part of it is enough to tell.
    std::string shown;
    for (unsigned char c : url.substr(0, 80)) shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    engine::Log::line("link refused (" + why + "): " + shown);
    return;
  }
  opened.push_back(url);
  engine::Log::line("open link: " + url);
  if (!launch_) return;
  // xdg-open gets the URL as its one argument; a "--" would be taken as the URL by it, and
  // the URL cannot begin with "-" anyway (it begins with http).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    engine::Log::line("link not opened: xdg-open cannot be started");
    return;
  }
  // Reaped when it ends, without waiting for it now: xdg-open returns once the browser started.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace platform
