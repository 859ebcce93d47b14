#pragma once
// An allocator that keeps freed blocks for the next request of the same size. The track's
// piece queues are first-in first-out deques: in steady running each one frees a block at its
// front about as often as it needs a new one at its back, so with this allocator a running
// road costs no heap allocation. Freed blocks are kept for the life of the program (a few).
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace velmora {

namespace detail {
struct BlockShelf {
  std::vector<std::pair<std::size_t, std::vector<void*>>> shelves;  // by block size in bytes
  std::vector<void*>& of(std::size_t bytes) {
    for (auto& s : shelves)
      if (s.first == bytes) return s.second;
    shelves.emplace_back(bytes, std::vector<void*>());
    shelves.back().second.reserve(16);
    return shelves.back().second;
  }
};
// Never destroyed: containers of this allocator may outlive any other static at exit.
inline BlockShelf& blockShelf() {
  static BlockShelf* s = new BlockShelf;
  return *s;
}
}  // namespace detail

template <class T>
struct RecyclingAllocator {
  using value_type = T;
  RecyclingAllocator() noexcept = default;
  template <class U>
  RecyclingAllocator(const RecyclingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    std::vector<void*>& shelf = detail::blockShelf().of(n * sizeof(T));
    if (!shelf.empty()) {
      void* p = shelf.back();
      shelf.pop_back();
      return static_cast<T*>(p);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    std::vector<void*>& shelf = detail::blockShelf().of(n * sizeof(T));
    try {
      shelf.push_back(p);
    } catch (...) {
      ::operator delete(p);
    }
  }
  template <class U>
  bool operator==(const RecyclingAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace velmora
