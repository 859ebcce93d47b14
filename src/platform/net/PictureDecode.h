#pragma once
// Pictures from the network: PNG or JPEG only, their size read from the header and refused
// before decoding when absurd, so a small file cannot claim gigabytes of pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Picture.h"

namespace platform {

constexpr int kMaxPictureSide = 4096;
constexpr long long kMaxPicturePixels = 4096LL * 4096LL;

// Null with a reason in err when the bytes are not a picture we take.
engine::PicturePtr decodePicture(const std::vector<uint8_t>& bytes, std::string& err);

}  // namespace platform
