#pragma once
// Routines: functions that pause (for game-time seconds, a frame, or until a condition holds,
// such as a request completing) and resume inside the frame loop. Written as coroutines:
//   engine::Routine ToresolveStart() { co_await engine::WaitForSeconds{0.2}; ... }
//   engine::Routines::start(this, ToresolveStart());
#include <coroutine>
#include <cstddef>
#include <vector>

namespace engine {

class Component;

struct WaitForSeconds {
  double seconds;
};
// Waits until a condition holds, tested once a frame. The condition is a NAMED callable that
// outlives the wait (a local of the routine):
//   auto done = [&] { return request->isDone(); };
//   co_await engine::WaitUntil(done);
// It is held by reference because GCC 12 destroys non-trivial temporaries of a co_await
// operand twice; a temporary lambda does not compile here.
struct WaitUntil {
  template <class F>
  explicit WaitUntil(F& f) : ctx(&f), test([](void* c) { return static_cast<bool>((*static_cast<F*>(c))()); }) {}
  void* ctx;
  bool (*test)(void*);
};
struct NextFrame {};

class Routine {
 public:
  struct promise_type {
    double wakeAt = 0;
    void* untilCtx = nullptr;
    bool (*until)(void*) = nullptr;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }
    std::suspend_always await_transform(WaitForSeconds w);
    std::suspend_always await_transform(WaitUntil w);
    std::suspend_always await_transform(NextFrame);
  };
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  std::coroutine_handle<promise_type> release() {
    auto h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

class Routines {
 public:
  static void start(Component* owner, Routine r);
  static void step();                    // resume every routine that is due
  static void stopAll(Component* owner);  // the owner is going away
  static size_t running() { return list().size(); }
  static void resetStatics();

 private:
  struct Entry {
    Component* owner;
    std::coroutine_handle<Routine::promise_type> h;
  };
  static std::vector<Entry>& list();
};

}  // namespace engine
