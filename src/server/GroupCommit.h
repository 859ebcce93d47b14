#pragma once
// Posts that arrive together are committed together. A caller queues its post; the first caller
// that finds no commit under way takes everything queued (up to a batch) and stores it in one
// transaction while the others wait; then each caller learns its own post's outcome. A burst of
// posts costs one commit instead of one each, and still no caller returns before its post is
// stored. A batch that fails is tried again post by post, so that one bad post fails alone.
//
// A waiter first yields for a short while (a commit takes tens of microseconds) and only then
// sleeps: being woken can take a millisecond on a busy machine, which bounded the posts a
// second far more than the commits did.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "server/ScoreStore.h"

namespace server {

class GroupCommit {
 public:
  // Stores all of `batch` in one transaction or throws StoreError with nothing stored.
  using Commit = std::function<void(std::span<const ScorePost* const> batch)>;
  static constexpr std::chrono::microseconds kYield{200};

  GroupCommit(Commit commit, size_t maxBatch) : commit_(std::move(commit)), maxBatch_(maxBatch) {}

  void submit(const ScorePost& post) {
    Slot mine{&post};
    std::unique_lock lock(mutex_);
    queue_.push_back(&mine);
    while (!mine.done) {
      if (writing_) {
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + kYield;
        while (!mine.done && writing_ && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        lock.lock();
        // Woken once: when this post is stored, or when it is first in line for the next batch.
        if (!mine.done && writing_) mine.wake.wait(lock);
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
      // Still under the lock: a waiter's slot lives until it has seen `done` under it.
      for (Slot* s : batch) {
        s->done = true;
        if (s != &mine) s->wake.notify_one();
      }
      writing_ = false;
      if (!queue_.empty()) queue_.front()->wake.notify_one();
    }
    if (!mine.error.empty()) throw StoreError(mine.error);
  }

 private:
  struct Slot {
    const ScorePost* post;
    std::atomic<bool> done{false};  // set under the lock, also read without it while yielding
    std::string error;
    std::condition_variable wake;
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
        batch[0]->error = reason(e);
        return;
      }
    }
    for (Slot* s : batch) {
      try {
        commit_(std::span<const ScorePost* const>(&s->post, 1));
      } catch (const std::exception& e) {
        s->error = reason(e);
      }
    }
  }
  static std::string reason(const std::exception& e) { return *e.what() ? e.what() : "the store failed"; }

  Commit commit_;
  size_t maxBatch_;
  std::mutex mutex_;
  std::vector<Slot*> queue_;
  std::atomic<bool> writing_{false};  // set under the lock, also read without it while yielding
};

}  // namespace server
