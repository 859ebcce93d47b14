#pragma once
// A fixed set of database connections shared by the request threads: a caller borrows one for a
// statement or a transaction and it comes back on every path (Lease's destructor).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace server {

template <class Conn>
class Pool {
 public:
  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Conn> c) : pool_(&pool), conn_(std::move(c)) {}
    ~Lease() {
      if (conn_) pool_->give(std::move(conn_));
    }
    Lease(Lease&& o) noexcept = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    Conn& operator*() { return *conn_; }
    Conn* operator->() { return conn_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
  };

  void add(std::unique_ptr<Conn> c) { give(std::move(c)); }
  size_t size() const {
    std::lock_guard lock(mutex_);
    return free_.size();
  }

  Lease take() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !free_.empty(); });
    std::unique_ptr<Conn> c = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(c));
  }

 private:
  void give(std::unique_ptr<Conn> c) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(c));
    }
    available_.notify_one();
  }

  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Conn>> free_;
};

}  // namespace server
