/*
 * Reads a file in one pass over a single descriptor: open, check its kind and size, then read to
 * the end. The checks use the open descriptor, not the path, so they apply to the very file that
 * is read. After a failure part-way, `out` may hold part of the text.
 */
#include "engine/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

const char* kindOf(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
  if (S_ISSOCK(m)) return "a socket";
  return "not a regular file";
}

// Closes the descriptor on each return path. It must not be copied, or both copies would close the
// same number.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string systemReason(int e) {
  std::string s = std::strerror(e);
  if (e == EMFILE) s += " (EMFILE: the program has as many files open as its limit, ulimit -n, allows)";
  if (e == ENFILE) s += " (ENFILE: the system has as many files open as it allows)";
  return s;
}

ReadResult readTextFile(const std::string& path, std::string& out, std::string& why, size_t maxBytes) {
  out.clear();
  // Non-blocking, so that opening a FIFO with no writer returns at once; it is refused below.
  Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) {
    // Saved first, since building the message may change errno before it is compared below.
    const int e = errno;
    why = "cannot be read: " + systemReason(e);
    return e == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    why = "cannot be read: " + systemReason(errno);
    return ReadResult::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    why = std::string("is ") + kindOf(st.st_mode) + ", not a file";
    return ReadResult::Failed;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    why = "is larger than " + std::to_string(maxBytes) + " bytes";
    return ReadResult::Failed;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    // A signal interrupted the read before any data came; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = "cannot be read: " + systemReason(errno);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Checked after each chunk, so `out` passes the limit by at most one buffer, 65536 bytes.
    if (out.size() > maxBytes) {  // grew while being read
      why = "is larger than " + std::to_string(maxBytes) + " bytes";
      return ReadResult::Failed;
    }
  }
  return ReadResult::Ok;
}

}  // namespace engine
