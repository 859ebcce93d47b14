#include "server/Fields.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "shared/EmailRule.h"

namespace server {

// Writes value only on success, so the caller's variable is untouched on an error. Signs and
// spaces are refused; leading zeros pass, so "007" gives 7.
std::string checkDecimal(const std::string& text, int64_t max, int64_t& value) {
  if (text.empty()) return "must not be empty";
  if (text.size() > 19) return "must be a decimal integer from 0 to " + std::to_string(max);
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return "must be a decimal integer from 0 to " + std::to_string(max);
    v = v * 10 + (c - '0');
    // Tested after each digit: with max 50, "512" is refused at 51, before the last digit is read.
    if (v > max) return "must be a decimal integer from 0 to " + std::to_string(max);
  }
  value = v;
  return "";
}

std::string checkToken(const std::string& text, size_t maxLen) {
  if (text.empty()) return "must not be empty";
  if (text.size() > maxLen) return "is longer than " + std::to_string(maxLen) + " bytes";
  // Space (0x20) is accepted; control characters, DEL and the bytes of non-ASCII UTF-8 are not.
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7e) return "must be printable ASCII";
  return "";
}

std::string checkEmail(const std::string& text) {
  if (text.empty()) return "must not be empty";
  if (text.size() > kMaxEmail) return "is longer than " + std::to_string(kMaxEmail) + " bytes";
  // The rule lets a quoted name hold anything but a quote; control characters (C0, DEL, C1) are
  // refused all the same: a store or a log would cut or split the address at them, and two
  // addresses would share one best.
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]), next = i + 1 < text.size() ? text[i + 1] : 0;
    if (c < 0x20 || c == 0x7f || (c == 0xc2 && next >= 0x80 && next <= 0x9f)) return "must not hold control characters";
  }
  if (!shared::isValidEmail(text)) return "is not a valid address";
  return "";
}

std::string checkVersion(const std::string& text) {
  if (text.empty()) return "must not be empty";
  if (text.size() > kMaxVersion) return "is longer than " + std::to_string(kMaxVersion) + " bytes";
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
          c == '+'))
      return "must be made of digits, letters, dots, \"-\" and \"+\"";
  return "";
}

std::string displayName(const std::string& email) {
  const size_t at = email.rfind('@');
  // Without an "@" the local part is empty and the result is "player***".
  const std::string local = email.substr(0, at == std::string::npos ? 0 : at);
  // The name's characters (UTF-8, whole), less those that cannot be shown or would split a record.
  std::vector<std::string> chars;
  for (size_t i = 0; i < local.size();) {
    const unsigned char c = static_cast<unsigned char>(local[i]);
    // The lead byte gives the length of the character, so a multi-byte one is never cut in half.
    // One that runs past the end is dropped by the test below.
    const size_t len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    const bool skip = c < 0x20 || c == 0x7f || c == '~' || c == '"' || c == ' ';
    if (!skip && i + len <= local.size()) chars.push_back(local.substr(i, len));
    i += len;
  }
  if (chars.empty()) return "player***";
  // Half of the name at most (and never more than 8 characters), then the stars.
  const size_t shown = std::clamp<size_t>(chars.size() / 2, 1, 8);
  std::string out;
  for (size_t i = 0; i < shown; ++i) out += chars[i];
  return out + "***";
}

std::string isoDate(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // UTC, so the date does not depend on the server's time zone: 86399 is still 1970-01-01, 86400
  // is 1970-01-02.
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace server
