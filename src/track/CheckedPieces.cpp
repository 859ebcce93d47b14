#include "track/CheckedPieces.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/BaseDirs.h"

namespace velmora::track::CheckedPieces {
namespace {

struct Memory {
  std::string path;
  bool loaded = false;
  std::set<std::string> digests;
};

Memory& memory() {
  static Memory m;
  return m;
}

// Two independent 64-bit FNV-1a sums: an accidental match of changed data is out of reach.
std::string digestOf(std::string_view s) {
  uint64_t a = 14695981039346656037ull, b = 0x84222325cbf29ce4ull;
  for (unsigned char c : s) {
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
  return buf;
}

void load(Memory& m) {
  if (m.loaded) return;
  m.loaded = true;
  std::ifstream in(m.path);
  for (std::string line; std::getline(in, line);)
    if (line.size() == 32) m.digests.insert(line);
}

}  // namespace

void useFile(const std::string& path) {
  Memory& m = memory();
  m.path = path;
  m.loaded = false;
  m.digests.clear();
}

std::string defaultFile() {
  // No home at all: nothing is remembered, and every piece is checked at every start.
  std::string error;
  const std::string dir = engine::base_dirs::gameDir("XDG_CACHE_HOME", ".cache", error);
  return dir.empty() ? "" : dir + "/checked-pieces";
}

bool passed(std::string_view input) {
  Memory& m = memory();
  if (m.path.empty()) return false;
  load(m);
  return m.digests.count(digestOf(input)) > 0;
}

void remember(std::string_view input) {
  Memory& m = memory();
  if (m.path.empty()) return;
  load(m);
  if (!m.digests.insert(digestOf(input)).second) return;
  // Builds and data come and go; an old file is simply started afresh.
  constexpr size_t kMaxLines = 256;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(m.path).parent_path(), ec);
  const bool restart = m.digests.size() > kMaxLines;
  if (restart) m.digests = {digestOf(input)};
  std::ofstream out(m.path, restart ? std::ios::trunc : std::ios::app);
  out << digestOf(input) << "\n";  // a cache: a failed write only costs the check next time
}

}  // namespace velmora::track::CheckedPieces
