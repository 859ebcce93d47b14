#pragma once
// Where accepted analytics batches go: appended to one JSON-lines file, each batch whole or not
// at all, and a batch sent again under the same id (the sender did not hear the answer) stored
// once.
//
// Beside the file, FILE.batches lists every stored batch as "<id> <offset> <length> <inode>"
// ("-" for a batch sent without an id), written and flushed before the batch's lines. The lines
// are then written and flushed to the disk, and only then is the batch answered. A write that
// fails (a full disk) is cut back off the file and its entry off the list, so the file never
// holds part of a batch; an entry whose lines are not all there (a server killed while writing)
// is cut back the same way by the next writer. Several servers may share the files: each batch
// is written under an exclusive lock on the file, after reading the entries the others added.
// The ids of the last kRememberedIds batches are remembered.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

namespace server {

class AnalyticsLog {
 public:
  static constexpr size_t kRememberedIds = 100000;

  enum class Outcome { Stored, Repeated, Failed };

  explicit AnalyticsLog(std::string path);

  // `lines`: whole lines, each ending in "\n". `id`: "" when the sender gave none. On Failed,
  // `error` says why and nothing of the batch is in the file.
  Outcome append(const std::string& id, const std::string& lines, std::string& error);

  const std::string& path() const { return path_; }

 private:
  struct Entry {
    std::string id;
    int64_t offset = -1, length = 0, inode = 0;
    int64_t at = -1;  // where the entry starts in the list
  };
  void catchUp(int list);
  void remember(const std::string& id);
  void forget(const std::string& id);

  std::string path_, listPath_;
  std::mutex mutex_;
  int64_t listRead_ = -1;  // how far the list has been read; -1: not yet
  Entry last_;             // the list's last entry
  std::unordered_set<std::string> seen_;
  std::deque<std::string> order_;  // oldest first, for forgetting
};

}  // namespace server
