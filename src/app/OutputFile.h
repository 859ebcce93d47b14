#pragma once
// A file the program is told to write its results to (`--record`, `--log`). It is opened, and
// tried with an empty write, before the first frame: a folder, a path in a folder that does not
// exist, a read-only place or a device that takes nothing (/dev/full) stops the start with the
// path and the system's reason instead of losing the session's output at the end. Every later
// write, the flush and the close are checked too, so output lost to a full disk is an error.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // `what` names the file in messages ("log", "recording"). False with `why` ("cannot write
  // the log PATH: No space left on device").
  bool open(const std::string& path, const char* what, std::string& why);
  bool isOpen() const { return f_ != nullptr; }
  std::FILE* file() const { return f_; }
  // Appends text; a failure is kept and told by close().
  void write(std::string_view text);
  // Notes a failed write made through file() by someone else (errno of the failure).
  void failed(int error);
  // Flushes and closes; false with `why` when anything written was lost.
  bool close(std::string& why);

 private:
  std::string reason(int error) const;
  std::FILE* f_ = nullptr;
  std::string path_;
  const char* what_ = "";
  int error_ = 0;  // first failure's errno
};

// Before the first frame, for a file written whole at the end (`--screenshot`, `--save-replay`):
// true when `path` can be written; a regular file already there is left as it is until then.
bool probeOutput(const std::string& path, const char* what, std::string& why);
// Writes `bytes` as the whole file, every step checked; false with `why`.
bool writeOutput(const std::string& path, const char* what, std::string_view bytes, std::string& why);

// The files a session writes: the log (engine::Log echoes into it) and the recording of its
// input. Both are opened by open(), before the first frame; finish() writes the recording and
// tells every loss, of the log's lines as well.
class SessionOutputs {
 public:
  ~SessionOutputs();
  // An empty path is a file not asked for.
  bool open(const std::string& logPath, const std::string& recordPath, std::string& why);
  bool recording() const { return record_.isOpen(); }
  bool finish(const std::vector<std::string>& recorded, std::string& why);

 private:
  OutputFile log_, record_;
};

}  // namespace app
