#include "platform/sqlite/WriteBehindProfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/Log.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the destructor still tries to save what is left, when no one flushed before.
constexpr double kLastFlushSeconds = 2.0;

// Failures 1 to 5 give 100, 200, 400, 800 and 1600 ms; the sixth would give 3200 ms and is cut to
// 2 s. Capping the shift at 5 keeps it from overflowing however long the failures go on.
Clock::duration backoff(int failures) {
  // 0.1 s, doubling, at most 2 s between tries (each try also waits out the busy timeout).
  const int shift = std::min(failures - 1, 5);
  return std::min<Clock::duration>(std::chrono::milliseconds(100 << std::max(shift, 0)), std::chrono::seconds(2));
}

Clock::duration seconds(double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); }

std::string changes(size_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); }

}  // namespace

// On success the returned object owns both connections and the locked descriptor. Each failure
// after the lock file is opened has to close it by hand, while the reader closes itself.
std::unique_ptr<WriteBehindProfile> WriteBehindProfile::open(const std::string& path, std::string& message) {
  auto reader = SqliteProfileStore::open(path, message);
  if (!reader) return nullptr;
  // The lock file, not the database: closing any descriptor of the database would drop
  // SQLite's own locks, and a whole-file lock on it would stop the tools reading beside the game.
  const std::string lockPath = path + ".lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Appends, because opening the reader may already have left a notice in `message` that the
  // player should still see.
  const auto add = [&](const std::string& text) { message += (message.empty() ? "" : " ") + text; };
  if (fd < 0) {
    add("The profile " + path + " cannot be used: its lock file " + lockPath + " cannot be created: " +
        std::strerror(errno) + ".");
    return nullptr;
  }
  // LOCK_NB makes a second game fail here at once instead of hanging. The lock lasts as long as
  // the open descriptor, so the system drops it even if the process is killed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close(), which may change errno.
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK)
      add("The profile " + path +
          " is in use by another running game; close that game first, or start with --profile PATH.");
    else
      add("The profile " + path + " cannot be locked for this game: " + std::strerror(e) + ".");
    return nullptr;
  }
  std::string error;
  auto writer = SqliteProfileStore::connect(reader->path(), error);
  if (!writer) {
    ::close(fd);
    add("The profile " + path + " cannot be opened for writing: " + error + ".");
    return nullptr;
  }
  return std::unique_ptr<WriteBehindProfile>(new WriteBehindProfile(path, std::move(reader), std::move(writer), fd));
}

WriteBehindProfile::WriteBehindProfile(std::string path, std::unique_ptr<SqliteProfileStore> reader,
                                       std::unique_ptr<SqliteProfileStore> writer, int lockFd)
    : path_(std::move(path)), reader_(std::move(reader)), writer_(std::move(writer)), lockFd_(lockFd) {
  // Storage made up front: the first writes of a session (and of keys new to it) take it.
  constexpr size_t kBatches = 8, kWritesPerBatch = 32, kChanges = 96, kKeyRoom = 48, kTextRoom = 64;
  auto entries = [&] {
    std::vector<ProfileWrite> w(kWritesPerBatch);
    for (ProfileWrite& e : w) {
      e.key.reserve(kKeyRoom);
      e.text.reserve(kTextRoom);
    }
    return w;
  };
  queue_.reserve(64);
  batch_ = entries();
  for (size_t i = 0; i < kBatches; ++i) spareBatches_.push_back(entries());
  spareBatches_.reserve(64);
  spareChanges_.reserve(kChanges * 2);
  for (size_t i = 0; i < kChanges; ++i) {
    // A map node can't be made alone, so each is built in a throwaway map and extracted. The 48
    // spaces give its key a buffer that later assignments reuse.
    Overlay one;
    Change c{};
    c.write.key.reserve(kKeyRoom);
    c.write.text.reserve(kTextRoom);
    one.emplace(std::string(kKeyRoom, ' '), std::move(c));
    spareChanges_.push_back(one.extract(one.begin()));
  }
  // Started last, since run() uses the queue and the spares at once.
  thread_ = std::thread([this] { run(); });
}

// Open batches are closed first so their writes reach the queue. After the join no other thread is
// left, so queue_ and problem_ are read without the lock.
WriteBehindProfile::~WriteBehindProfile() {
  while (depth_ > 0) endBatch();
  if (!finished_) flush(kLastFlushSeconds);
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  emitNotes();
  if (size_t n = queue_.size())
    engine::Log::line("profile: " + changes(n) + " to " + path_ + " could not be saved: " + problem_);
  writer_.reset();
  reader_.reset();
  ::close(lockFd_);  // after the connections: the next game may open the profile now
}

// ---- reads: the unsaved change first ---------------------------------------------------

const ProfileWrite* WriteBehindProfile::pending(const std::string& key) const {
  // The caller must hold m_ and be done with the returned pointer before releasing it: the writer
  // removes saved changes from this map.
  auto it = overlay_.find(key);
  return it == overlay_.end() ? nullptr : &it->second.write;
}

int WriteBehindProfile::getInt(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (const ProfileWrite* w = pending(key)) return w->op == ProfileWrite::Op::Int ? w->intValue : 0;
    // A clear is still waiting, so whatever the file holds for this key is already out of date.
    if (clearSeq_) return 0;
  }
  // Saved by now if it was pending a moment ago: the writer forgets a change only once committed.
  return reader_->getInt(key);
}

std::string WriteBehindProfile::getString(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (const ProfileWrite* w = pending(key)) return w->op == ProfileWrite::Op::Text ? w->text : std::string();
    if (clearSeq_) return {};
  }
  return reader_->getString(key);
}

void WriteBehindProfile::readString(const std::string& key, std::string& out) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (const ProfileWrite* w = pending(key)) {
      if (w->op == ProfileWrite::Op::Text) out.assign(w->text);
      else out.clear();
      return;
    }
    if (clearSeq_) {
      out.clear();
      return;
    }
  }
  reader_->readString(key, out);
}

bool WriteBehindProfile::hasKey(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(m_);
    // The overlay never holds a Clear, so an entry means the key has a value.
    if (pending(key)) return true;
    if (clearSeq_) return false;
  }
  return reader_->hasKey(key);
}

std::vector<ProfileStore::Entry> WriteBehindProfile::all() {
  std::map<std::string, Entry> merged;
  bool cleared;
  {
    std::lock_guard<std::mutex> lock(m_);
    cleared = clearSeq_ != 0;
  }
  if (!cleared)
    for (Entry& e : reader_->all()) merged[e.key] = std::move(e);
  {
    std::lock_guard<std::mutex> lock(m_);
    // Unsaved changes replace the stored rows of the same key; the map also leaves the result
    // sorted by key.
    for (const auto& [key, c] : overlay_) {
      const bool isInt = c.write.op == ProfileWrite::Op::Int;
      merged[key] = Entry{key, isInt, isInt ? c.write.intValue : 0, isInt ? std::string() : c.write.text};
    }
  }
  std::vector<Entry> out;
  out.reserve(merged.size());
  for (auto& [key, e] : merged) out.push_back(std::move(e));
  return out;
}

// ---- writes: into memory at once, to the file by the writer ---------------------------

void WriteBehindProfile::setInt(const std::string& key, int value) {
  static const std::string kNoText;
  record(ProfileWrite::Op::Int, key, value, kNoText);
}

void WriteBehindProfile::setString(const std::string& key, const std::string& value) {
  record(ProfileWrite::Op::Text, key, 0, value);
}

void WriteBehindProfile::clearAll() {
  static const std::string kNone;
  record(ProfileWrite::Op::Clear, kNone, 0, kNone);
}

namespace {
// assign() reuses the strings' existing buffers, which is what makes the preallocated entries
// worth keeping.
void fill(ProfileWrite& w, ProfileWrite::Op op, const std::string& key, int value, const std::string& text) {
  w.op = op;
  w.key.assign(key);
  w.intValue = value;
  w.text.assign(text);
}
}  // namespace

void WriteBehindProfile::record(ProfileWrite::Op op, const std::string& key, int value, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(m_);
    const uint64_t seq = ++nextSeq_;
    if (op == ProfileWrite::Op::Clear) {
      // Earlier changes are void after a clear. For example, set a (1), clear (2), set b (3)
      // leaves just b here with clearSeq_ at 2: a reads as absent, b as its new value.
      overlay_.clear();
      clearSeq_ = seq;
    } else {
      auto it = overlay_.find(key);
      if (it == overlay_.end()) {
        if (spareChanges_.empty()) {
          it = overlay_.emplace(key, Change{}).first;
        } else {
          auto node = std::move(spareChanges_.back());
          spareChanges_.pop_back();
          // The key may be changed because the node is outside any map. The find above missed, so
          // the insert can't collide.
          node.key().assign(key);
          it = overlay_.insert(std::move(node)).position;
        }
      }
      fill(it->second.write, op, key, value, text);
      it->second.seq = seq;
    }
  }
  // The vector's size is storage, not content: batchCount_ says how many entries are real, and
  // those beyond it may hold old writes.
  if (batchCount_ == batch_.size()) batch_.emplace_back();
  fill(batch_[batchCount_++], op, key, value, text);
  if (depth_ == 0) enqueue();
}

void WriteBehindProfile::beginBatch() { ++depth_; }

void WriteBehindProfile::endBatch() {
  // Nested batches queue at the outermost end; an end without a begin, or an empty batch, does
  // nothing.
  if (depth_ == 0 || --depth_ > 0 || batchCount_ == 0) return;
  enqueue();
}

void WriteBehindProfile::enqueue() {
  {
    std::lock_guard<std::mutex> lock(m_);
    // Waiting batches are committed together anyway: one the writer has not taken yet takes
    // these writes too while it has room, so a writer that lags behind the frames costs no
    // storage (and no allocation) per write.
    if (queue_.size() > inFlight_ && queue_.back().count + batchCount_ <= queue_.back().writes.size()) {
      Batch& last = queue_.back();
      for (size_t i = 0; i < batchCount_; ++i) {
        const ProfileWrite& w = batch_[i];
        fill(last.writes[last.count++], w.op, w.key, w.intValue, w.text);
      }
      last.seq = nextSeq_;
      batchCount_ = 0;
      wake_.notify_one();
      return;
    }
    queue_.push_back(Batch{std::move(batch_), batchCount_, nextSeq_});
    batch_.clear();
    if (!spareBatches_.empty()) {
      batch_ = std::move(spareBatches_.back());
      spareBatches_.pop_back();
    }
    batchCount_ = 0;
  }
  wake_.notify_one();
}

void WriteBehindProfile::emitNotes() {
  std::vector<std::string> notes;
  {
    std::lock_guard<std::mutex> lock(m_);
    // Swapped out so that logging happens without holding up the writer. The writer leaves its
    // messages here rather than logging them itself.
    notes.swap(notes_);
  }
  for (const std::string& n : notes) engine::Log::line(n);
}

std::string WriteBehindProfile::saveProblem() {
  emitNotes();
  std::lock_guard<std::mutex> lock(m_);
  return queue_.empty() ? std::string() : problem_;
}

size_t WriteBehindProfile::unsaved() {
  std::lock_guard<std::mutex> lock(m_);
  // Counts writes, not keys: setting one key twice counts as two. A batch being written still
  // counts until it is committed.
  size_t n = batchCount_;
  for (const Batch& b : queue_) n += b.count;
  return n;
}

// Waits for the queue alone; writes in a batch still open are not part of it, which is why
// finish() closes batches first.
bool WriteBehindProfile::flush(double secs) {
  std::unique_lock<std::mutex> lock(m_);
  hurry_ = true;
  // Wakes a writer sleeping out a long backoff so it works out its next try again with hurry_ set.
  wake_.notify_one();
  const bool done = saved_.wait_for(lock, seconds(secs), [&] { return queue_.empty(); });
  hurry_ = false;
  lock.unlock();
  emitNotes();
  return done;
}

bool WriteBehindProfile::finish(double secs) {
  while (depth_ > 0) endBatch();
  flush(secs);
  std::unique_lock<std::mutex> lock(m_);
  finished_ = true;
  stop_ = true;  // no try starts after the verdict
  wake_.notify_all();
  // A try under way when the wait ran out may still commit (another program let go of the
  // file in the last moment): the verdict waits for its real outcome, which comes within
  // SQLite's busy timeout.
  saved_.wait(lock, [&] { return !writing_; });
  const bool done = queue_.empty();
  lock.unlock();
  emitNotes();
  return done;
}

void WriteBehindProfile::settle(double secs) {
  {
    std::unique_lock<std::mutex> lock(m_);
    const uint64_t target = nextSeq_;
    // Each target is waited for once: after a timeout, another call with nothing new recorded
    // returns without waiting again.
    if (target != settled_) {
      settled_ = target;
      // Failing already: the frame loop does not wait for the retries.
      if (problem_.empty())
        saved_.wait_for(lock, seconds(secs), [&] { return savedSeq_ >= target || !problem_.empty(); });
    }
  }
  emitNotes();
}

// ---- the writer thread ------------------------------------------------------------------

void WriteBehindProfile::run() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    if (stop_) return;
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // Hurried (a flush), it still leaves a moment between tries: a full disk fails at once.
    const Clock::time_point next = hurry_ ? std::min(retryAt_, lastTry_ + std::chrono::milliseconds(20)) : retryAt_;
    if (Clock::now() < next) {
      wake_.wait_until(lock, next);
      continue;
    }
    lastTry_ = Clock::now();
    // Everything waiting, in order, as one transaction.
    std::vector<ProfileWrite> writes;
    const size_t batches = queue_.size();
    const uint64_t seq = queue_.back().seq;
    for (const Batch& b : queue_)
      writes.insert(writes.end(), b.writes.begin(), b.writes.begin() + static_cast<std::ptrdiff_t>(b.count));
    writing_ = true;
    inFlight_ = batches;
    lock.unlock();
    std::string error;
    const bool ok = writer_->write(writes, error);
    lock.lock();
    writing_ = false;
    inFlight_ = 0;
    if (ok) {
      for (size_t i = 0; i < batches; ++i) spareBatches_.push_back(std::move(queue_[i].writes));
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(batches));
      savedSeq_ = seq;
      for (auto it = overlay_.begin(); it != overlay_.end();) {
        auto next = std::next(it);
        if (it->second.seq <= seq) spareChanges_.push_back(overlay_.extract(it));
        it = next;
      }
      if (clearSeq_ != 0 && clearSeq_ <= seq) clearSeq_ = 0;
      if (!problem_.empty()) notes_.push_back("profile: the waiting changes are saved to " + path_ + " now");
      problem_.clear();
      failures_ = 0;
    } else {
      if (error != problem_)
        notes_.push_back("profile: " + changes(writes.size()) + " could not be saved to " + path_ + " yet (" + error +
                         "); they are kept and tried again");
      problem_ = error.empty() ? "the write failed" : error;
      ++failures_;
      retryAt_ = Clock::now() + backoff(failures_);
    }
    saved_.notify_all();
  }
}

}  // namespace platform
