#pragma once
// Base64 (RFC 4648, with padding) for the replay that travels in the score form: the game
// encodes, the server decodes strictly (any other character, or a wrong length, is refused).
#include <optional>
#include <string>
#include <string_view>

namespace shared {

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace shared
