/*
 * Turns downloaded bytes into an RGBA picture in steps of rising cost: signature, byte count,
 * header dimensions and only then the pixels; the first step that fails sets err and returns null.
 */
#include "platform/net/PictureDecode.h"

#include <stb/stb_image.h>

#include <cstring>
#include <memory>

namespace platform {

engine::PicturePtr decodePicture(const std::vector<uint8_t>& bytes, std::string& err) {
  static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  const bool png = bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0;
  const bool jpeg = bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0;
  if (!png && !jpeg) {
    err = "not a PNG or JPEG picture";
    return nullptr;
  }
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    err = "picture too large";
    return nullptr;
  }
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
    err = std::string("broken picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable header");
    return nullptr;
  }
  // 4096 x 4096 just passes; 4097 x 1 fails on its side.
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide ||
      static_cast<long long>(w) * h > kMaxPicturePixels) {
    err = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels refused (at most " +
          std::to_string(kMaxPictureSide) + " a side)";
    return nullptr;
  }
  // The final 4 asks for RGBA whatever the file holds, hence the w * h * 4 bytes copied below.
  unsigned char* px = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
  if (!px) {
    err = std::string("broken picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
    return nullptr;
  }
  auto pic = std::make_shared<engine::Picture>();
  pic->width = w;
  pic->height = h;
  pic->rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return pic;
}

}  // namespace platform
