#pragma once
// Posts that arrive together are committed together. A caller queues its post; the first caller
// that finds no commit under way takes everything queued (up to a batch) and stores it in one
// transaction while the others wait; then each caller learns its own post's outcome. A burst of
// posts costs one commit instead of one each, and still no caller returns before its post is
// stored. A batch that fails is tried again post by post, so that one bad post fails alone.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "server/ScoreStore.h"

namespace server {

class GroupCommit {
 public:
  // Stores all of `batch` in one transaction or throws StoreError with nothing stored.
  using Commit = std::function<void(std::span<const ScorePost* const> batch)>;

  GroupCommit(Commit commit, size_t maxBatch) : commit_(std::move(commit)), maxBatch_(maxBatch) {}

  void submit(const ScorePost& post) {
    Slot mine{&post};
    std::unique_lock lock(mutex_);
    queue_.push_back(&mine);
    while (!mine.done) {
      if (writing_) {
        changed_.wait(lock);
        continue;
      }
      // This caller commits for everyone queued so far, in the order they came.
      writing_ = true;
      const size_t n = std::min(queue_.size(), maxBatch_);
      std::vector<Slot*> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      lock.unlock();
      store(batch);
      lock.lock();
      for (Slot* s : batch) s->done = true;
      writing_ = false;
      changed_.notify_all();
    }
    if (!mine.error.empty()) throw StoreError(mine.error);
  }

 private:
  struct Slot {
    const ScorePost* post;
    bool done = false;
    std::string error;
  };

  void store(const std::vector<Slot*>& batch) {
    std::vector<const ScorePost*> posts;
    posts.reserve(batch.size());
    for (const Slot* s : batch) posts.push_back(s->post);
    try {
      commit_(posts);
      return;
    } catch (const std::exception& e) {  // whatever it was, the waiters must hear of it
      if (batch.size() == 1) {
        batch[0]->error = e.what();
        return;
      }
    }
    for (Slot* s : batch) {
      try {
        commit_(std::span<const ScorePost* const>(&s->post, 1));
      } catch (const std::exception& e) {
        s->error = e.what();
      }
    }
  }

  Commit commit_;
  size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot*> queue_;
  bool writing_ = false;
};

}  // namespace server
