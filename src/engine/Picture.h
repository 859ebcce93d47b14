#pragma once
// A decoded picture (RGBA, 8 bits a channel, rows from the top) that a widget can draw, such as
// a downloaded promotion or ad creative. Shared and immutable once made; the id tells the
// renderer's texture cache one picture from another.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
  uint64_t id = nextId();

  static uint64_t nextId() {
    static std::atomic<uint64_t> n{1};
    return n++;
  }
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace engine
