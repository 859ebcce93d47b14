#include "server/AnalyticsLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace server {

namespace {

constexpr int64_t kListTail = 8 << 20;  // at start, the last 8 MiB of the list are read (≈100k ids)

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);  // also lets go of the lock
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool writeAll(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

AnalyticsLog::AnalyticsLog(std::string path) : path_(std::move(path)), listPath_(path_ + ".batches") {}

void AnalyticsLog::remember(const std::string& id) {
  if (id == "-" || !seen_.insert(id).second) return;
  order_.push_back(id);
  if (order_.size() > kRememberedIds) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
}

void AnalyticsLog::forget(const std::string& id) { seen_.erase(id); }

// Reads the entries added to the list since the last look (by any server).
void AnalyticsLog::catchUp(int list) {
  struct stat st {};
  if (::fstat(list, &st) != 0) return;
  const int64_t size = st.st_size;
  bool skipPartial = false;
  if (listRead_ < 0 || listRead_ > size) {  // first look, or the list was started anew
    listRead_ = size > kListTail ? size - kListTail : 0;
    skipPartial = listRead_ > 0;
    last_ = Entry{};
  }
  if (listRead_ == size) return;
  std::string text(static_cast<size_t>(size - listRead_), '\0');
  const ssize_t n = ::pread(list, text.data(), text.size(), listRead_);
  if (n <= 0) return;
  text.resize(static_cast<size_t>(n));
  size_t at = 0;
  if (skipPartial) {
    const size_t nl = text.find('\n');
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;  // a torn entry: its writer died before the batch, cut below
    Entry e;
    e.at = listRead_ + static_cast<int64_t>(at);
    std::istringstream line(text.substr(at, nl - at));
    if (line >> e.id >> e.offset >> e.length >> e.inode) {
      remember(e.id);
      last_ = e;
    }
    at = nl + 1;
  }
  listRead_ += static_cast<int64_t>(at);
}

AnalyticsLog::Outcome AnalyticsLog::append(const std::string& id, const std::string& lines, std::string& error) {
  std::lock_guard lock(mutex_);
  Fd data(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (data.fd < 0) {
    error = failure("cannot open " + path_);
    return Outcome::Failed;
  }
  Fd list(::open(listPath_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (list.fd < 0) {
    error = failure("cannot open " + listPath_);
    return Outcome::Failed;
  }
  while (::flock(data.fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = failure("cannot lock " + path_);
    return Outcome::Failed;
  }
  catchUp(list.fd);
  struct stat ds {};
  if (::fstat(data.fd, &ds) != 0) {
    error = failure("cannot read the size of " + path_);
    return Outcome::Failed;
  }
  int64_t dataSize = ds.st_size;
  // The list's last batch is not all in the file: its writer died while writing. Cut back.
  if (last_.offset >= 0 && last_.inode == static_cast<int64_t>(ds.st_ino) && dataSize >= last_.offset &&
      dataSize < last_.offset + last_.length) {
    if (::ftruncate(data.fd, last_.offset) != 0 || ::ftruncate(list.fd, last_.at) != 0) {
      error = failure("cannot cut a torn batch off " + path_);
      return Outcome::Failed;
    }
    forget(last_.id);
    dataSize = last_.offset;
    listRead_ = last_.at;
    last_ = Entry{};
  } else {
    // A torn entry line at the end of the list (its batch never started).
    struct stat ls {};
    if (::fstat(list.fd, &ls) == 0 && ls.st_size > listRead_ && ::ftruncate(list.fd, listRead_) != 0) {
      error = failure("cannot cut a torn entry off " + listPath_);
      return Outcome::Failed;
    }
  }
  if (!id.empty() && seen_.count(id) > 0) return Outcome::Repeated;

  Entry e{id.empty() ? "-" : id, dataSize, static_cast<int64_t>(lines.size()), static_cast<int64_t>(ds.st_ino),
          listRead_};
  const std::string entry = e.id + " " + std::to_string(e.offset) + " " + std::to_string(e.length) + " " +
                            std::to_string(e.inode) + "\n";
  if (!writeAll(list.fd, entry) || ::fdatasync(list.fd) != 0) {
    error = failure("cannot write " + listPath_);
    if (::ftruncate(list.fd, e.at) != 0) error += " (and cannot cut it back)";
    return Outcome::Failed;
  }
  if (!writeAll(data.fd, lines) || ::fdatasync(data.fd) != 0) {
    error = failure("cannot write " + path_);
    // The entry stays when the lines cannot be cut: the next writer cuts them by it.
    if (::ftruncate(data.fd, e.offset) != 0) {
      error += " (and cannot cut it back yet)";
      listRead_ = e.at + static_cast<int64_t>(entry.size());
      last_ = e;
    } else if (::ftruncate(list.fd, e.at) != 0) {
      error += " (and cannot cut its entry back)";
    }
    return Outcome::Failed;
  }
  listRead_ = e.at + static_cast<int64_t>(entry.size());
  last_ = e;
  remember(e.id);
  return Outcome::Stored;
}

}  // namespace server
