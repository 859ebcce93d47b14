#pragma once
// Posts that arrive together are committed together. A caller queues its post with what to do
// once it is stored; the first caller that finds no commit under way takes everything queued
// (up to a batch), stores it in one transaction, tells each post's caller its outcome, and goes
// on while more is queued. The others return at once: a request thread that queued a post is
// free for other requests while the batch is written, so the batches grow with the posts in
// flight instead of being capped by the threads that wait. (Letting another caller start the
// next batch while the outcomes are told made batches of one to three posts on two cores, and
// fewer posts a second.) A batch that fails is tried again post by post, so that one bad post
// fails alone.
//
// No caller learns of its post before it is stored. Callers that must wait (filling, tests)
// use the waiting submit; they never spin: on a machine of two cores a waiter that yields in
// a loop took a quarter of the processors from the writer and the request threads.
#include <algorithm>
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
  // Told "" once its post is stored, or why it is not; on the thread that stored it.
  using Done = std::function<void(const std::string& error)>;

  GroupCommit(Commit commit, size_t maxBatch) : commit_(std::move(commit)), maxBatch_(maxBatch) {}

  void submit(ScorePost post, Done done) {
    std::unique_lock lock(mutex_);
    queue_.push_back({std::move(post), std::move(done), {}});
    if (writing_) return;  // the caller committing now takes it next
    // This caller commits for everyone queued, in the order they came, batch after batch until
    // none is left; posts that arrive meanwhile wait for its next batch, and batches grow.
    writing_ = true;
    while (!queue_.empty()) {
      const auto end = queue_.begin() + static_cast<std::ptrdiff_t>(std::min(queue_.size(), maxBatch_));
      std::vector<Entry> batch(std::make_move_iterator(queue_.begin()), std::make_move_iterator(end));
      queue_.erase(queue_.begin(), end);
      lock.unlock();
      store(batch);
      for (Entry& e : batch) e.done(e.error);
      lock.lock();
    }
    writing_ = false;
  }

  // The same, returning once the post is stored; throws StoreError if it is not.
  void submit(const ScorePost& post) {
    struct Wait {
      std::mutex m;
      std::condition_variable cv;
      bool finished = false;
      std::string error;
    } w;
    submit(post, [&w](const std::string& error) {
      std::lock_guard lock(w.m);  // notified under the lock: `w` lives until the waiter has seen it
      w.error = error;
      w.finished = true;
      w.cv.notify_one();
    });
    std::unique_lock lock(w.m);
    w.cv.wait(lock, [&] { return w.finished; });
    if (!w.error.empty()) throw StoreError(w.error);
  }

 private:
  struct Entry {
    ScorePost post;
    Done done;
    std::string error;
  };

  void store(std::vector<Entry>& batch) {
    std::vector<const ScorePost*> posts;
    posts.reserve(batch.size());
    for (const Entry& e : batch) posts.push_back(&e.post);
    try {
      commit_(posts);
      return;
    } catch (const std::exception& e) {  // whatever it was, the callers must hear of it
      if (batch.size() == 1) {
        batch[0].error = reason(e);
        return;
      }
    }
    for (Entry& e : batch) {
      try {
        const ScorePost* one = &e.post;
        commit_(std::span<const ScorePost* const>(&one, 1));
      } catch (const std::exception& ex) {
        e.error = reason(ex);
      }
    }
  }
  static std::string reason(const std::exception& e) { return *e.what() ? e.what() : "the store failed"; }

  Commit commit_;
  size_t maxBatch_;
  std::mutex mutex_;
  std::vector<Entry> queue_;
  bool writing_ = false;
};

}  // namespace server
