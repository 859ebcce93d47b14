#pragma once
// The game's profile. Reads come from the file, or from a change that is not saved yet, so a
// value written reads back at once. Writes never wait in the frame loop: a writer thread
// commits them in order (a batch as one transaction), keeps every change in memory and retries
// while the disk is full or another program holds the file's lock, and is flushed at exit.
// One game at a time: a second game opening the same profile is refused (the command-line
// tools, which do not take the game's lock, still read and write it beside a running game).
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/SqliteProfileStore.h"

namespace platform {

class WriteBehindProfile final : public ProfileStore {
 public:
  // Opens the profile as SqliteProfileStore::open does, then takes the game's lock on it
  // ("<path>.lock"). Null, with the reason in `message`, when it cannot be used.
  static std::unique_ptr<WriteBehindProfile> open(const std::string& path, std::string& message);
  // Flushes for a short while, then stops the writer; what is still unsaved then is lost, so
  // callers flush first and report.
  ~WriteBehindProfile() override;
  WriteBehindProfile(const WriteBehindProfile&) = delete;
  WriteBehindProfile& operator=(const WriteBehindProfile&) = delete;

  int getInt(const std::string& key) override;
  std::string getString(const std::string& key) override;
  void readString(const std::string& key, std::string& out) override;
  void setInt(const std::string& key, int value) override;
  void setString(const std::string& key, const std::string& value) override;
  bool hasKey(const std::string& key) override;
  std::vector<Entry> all() override;
  void clearAll() override;
  void beginBatch() override;
  void endBatch() override;
  // Why changes wait ("" when all are saved, or when nothing has failed yet).
  std::string saveProblem() override;

  // Waits until every change so far is saved, retrying at once, for up to `seconds`; true when
  // all are saved.
  bool flush(double seconds);
  // The last flush, at the end of the program: the destructor does not try again after it, so
  // what it reports stays true. A try still under way when `seconds` run out is waited for,
  // and its outcome is the verdict.
  bool finish(double seconds);
  // Waits up to `seconds` for the changes made since the last call, unless the writer is
  // already failing: a simulator frame ends with its changes on disk in the normal case.
  void settle(double seconds);
  size_t unsaved();
  const std::string& path() const { return path_; }

 private:
  // A batch is its first `count` writes; the entries after them are kept, strings and all, for
  // later writes: storage goes round between the frame loop and the writer, so that writing a
  // value in a frame allocates nothing once its key has been written before.
  struct Batch {
    std::vector<ProfileWrite> writes;
    size_t count = 0;
    uint64_t seq = 0;  // of its last write
  };
  struct Change {
    ProfileWrite write;
    uint64_t seq;
  };
  using Overlay = std::map<std::string, Change>;
  WriteBehindProfile(std::string path, std::unique_ptr<SqliteProfileStore> reader,
                     std::unique_ptr<SqliteProfileStore> writer, int lockFd);
  void record(ProfileWrite::Op op, const std::string& key, int value, const std::string& text);
  void enqueue();
  void run();
  // Under the lock: the pending change of `key`, or null.
  const ProfileWrite* pending(const std::string& key) const;
  // Main thread: passes on to the log what the writer noted (the log is not shared across threads).
  void emitNotes();

  const std::string path_;
  std::unique_ptr<SqliteProfileStore> reader_;  // main thread only
  std::unique_ptr<SqliteProfileStore> writer_;  // writer thread only
  int lockFd_;

  // Main thread only: the batch being built (its first batchCount_ writes).
  int depth_ = 0;
  std::vector<ProfileWrite> batch_;
  size_t batchCount_ = 0;
  uint64_t settled_ = 0;

  std::mutex m_;
  std::condition_variable wake_, saved_;
  std::vector<Batch> queue_;  // oldest first
  Overlay overlay_;           // latest unsaved change of each key
  // Storage of saved batches and changes, for the next ones.
  std::vector<std::vector<ProfileWrite>> spareBatches_;
  std::vector<Overlay::node_type> spareChanges_;
  uint64_t clearSeq_ = 0;                  // an unsaved clear hides what the file holds
  uint64_t nextSeq_ = 0, savedSeq_ = 0;
  std::string problem_;
  std::vector<std::string> notes_;
  int failures_ = 0;
  std::chrono::steady_clock::time_point retryAt_{}, lastTry_{};
  bool hurry_ = false, stop_ = false, finished_ = false;
  bool writing_ = false;  // the writer is inside a transaction, the lock let go
  size_t inFlight_ = 0;   // how many of the oldest batches that transaction holds
  std::thread thread_;
};

}  // namespace platform
