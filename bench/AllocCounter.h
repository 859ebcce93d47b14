#pragma once
// Counts heap allocations of the whole program. Include in exactly one bench source.
// While tracing is on, every allocation of the frame loop's thread also writes its call stack to
// stderr (raw frames, written without allocating), so a frame's allocations can be traced to
// their sources.
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace bench {
inline std::atomic<long long> g_allocations{0};
inline std::atomic<long long> g_loopAllocations{0};  // those of the thread that called countLoopThread()
inline thread_local bool t_loopThread = false;
inline std::atomic<bool> g_traceAllocations{false};
inline long long allocations() { return g_allocations.load(std::memory_order_relaxed); }
inline long long loopAllocations() { return g_loopAllocations.load(std::memory_order_relaxed); }
// The calling thread is the frame loop's: its allocations are also counted apart from other
// threads' (a profile writer, a network worker).
inline void countLoopThread() { t_loopThread = true; }
inline void traceAllocations(bool on) { g_traceAllocations.store(on, std::memory_order_relaxed); }

inline void writeStack() {
  thread_local bool inside = false;
  if (inside) return;
  inside = true;
  void* frames[32];
  const int n = backtrace(frames, 32);
  static const char kMark[] = "-- allocation\n";
  (void)!write(2, kMark, sizeof kMark - 1);
  backtrace_symbols_fd(frames, n, 2);
  inside = false;
}
}  // namespace bench

void* operator new(std::size_t n) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (bench::t_loopThread) {
    bench::g_loopAllocations.fetch_add(1, std::memory_order_relaxed);
    if (bench::g_traceAllocations.load(std::memory_order_relaxed)) bench::writeStack();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
