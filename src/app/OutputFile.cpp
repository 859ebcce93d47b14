/*
 * Opens output files early, keeps the first error met and tells it in words at the close. An
 * OutputFile goes through open, any number of writes and close; once an error is kept, further
 * writes do nothing. probeOutput and writeOutput run that cycle in one call, while SessionOutputs
 * keeps its files open for the whole session. The log's stream is lent to engine::Log, so it has
 * to be taken back before the file closes.
 */
#include "app/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/Log.h"
#include "engine/TextFile.h"

namespace app {

OutputFile::~OutputFile() {
  if (f_) std::fclose(f_);
}

std::string OutputFile::reason(int error) const {
  return std::string("cannot write the ") + what_ + " " + path_ + ": " + engine::systemReason(error);
}

bool OutputFile::open(const std::string& path, const char* what, std::string& why) {
  path_ = path;
  what_ = what;
  error_ = 0;
  // Not blocking at the open: a FIFO nobody reads would hold the start forever.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    // ENXIO is what a non-blocking, write-only open gives for a FIFO without a reader.
    why = errno == ENXIO ? std::string("cannot write the ") + what_ + " " + path_ + ": it is a FIFO that no program reads"
                         : reason(errno);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // An empty write reaches the device: /dev/full refuses it now rather than at the end.
  if (::write(fd, "", 0) < 0) {
    why = reason(errno);
    ::close(fd);
    return false;
  }
  f_ = ::fdopen(fd, "w");
  if (!f_) {
    why = reason(errno);
    ::close(fd);
    return false;
  }
  return true;
}

void OutputFile::write(std::string_view text) {
  if (!f_ || error_) return;
  // Zero in error_ means no failure, so a failed write that left errno at 0 is kept as EIO.
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) error_ = errno ? errno : EIO;
}

void OutputFile::failed(int error) {
  if (!error_) error_ = error ? error : EIO;
}

bool OutputFile::close(std::string& why) {
  if (!f_) return error_ == 0;
  // Cleared so that an older call's errno is not taken for the flush's.
  errno = 0;
  if (std::fflush(f_) != 0 && !error_) error_ = errno ? errno : EIO;
  if (std::ferror(f_) && !error_) error_ = EIO;
  errno = 0;
  if (std::fclose(f_) != 0 && !error_) error_ = errno ? errno : EIO;
  f_ = nullptr;
  if (error_) {
    why = reason(error_);
    return false;
  }
  return true;
}

bool probeOutput(const std::string& path, const char* what, std::string& why) {
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISREG(st.st_mode)) {
    // What is there stays until the new file is written at the end; only the right to write is tried.
    if (::access(path.c_str(), W_OK) == 0) return true;
    why = std::string("cannot write the ") + what + " " + path + ": " + engine::systemReason(errno);
    return false;
  }
  // A new path is created and removed again below; an existing device or FIFO is only opened and
  // closed.
  OutputFile f;
  if (!f.open(path, what, why)) return false;
  if (!f.close(why)) return false;
  if (!existed) ::unlink(path.c_str());  // made only to try the place; the end writes it
  return true;
}

bool writeOutput(const std::string& path, const char* what, std::string_view bytes, std::string& why) {
  OutputFile f;
  if (!f.open(path, what, why)) return false;
  f.write(bytes);
  return f.close(why);
}

SessionOutputs::~SessionOutputs() {
  // Runs before the members are destroyed, so the log never holds a closed stream.
  if (log_.isOpen()) engine::Log::setSink(nullptr);
}

bool SessionOutputs::open(const std::string& logPath, const std::string& recordPath, std::string& why) {
  if (!logPath.empty()) {
    if (!log_.open(logPath, "log", why)) return false;
    engine::Log::setSink(log_.file());
  }
  return recordPath.empty() || record_.open(recordPath, "recording", why);
}

bool SessionOutputs::finish(const std::vector<std::string>& recorded, std::string& why) {
  std::string problems;
  auto note = [&](const std::string& p) { problems += (problems.empty() ? "" : "; ") + p; };
  if (log_.isOpen()) {
    // The log writes through the bare stream, so its errors reach close() only by being handed
    // over here.
    if (engine::Log::sinkError()) log_.failed(engine::Log::sinkError());
    engine::Log::setSink(nullptr);
    if (std::string p; !log_.close(p)) note(p);
  }
  if (record_.isOpen()) {
    for (const std::string& l : recorded) {
      record_.write(l);
      record_.write("\n");
    }
    if (std::string p; !record_.close(p)) note(p);
  }
  why = problems;
  return problems.empty();
}

}  // namespace app
